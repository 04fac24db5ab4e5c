#pragma once
// The zone of local times, read once. While TZ is unset, the C library
// looks at /etc/localtime again (a stat) at every conversion of a local
// time, and every date read from the records is one: a print-out of the
// rent-seekers spent about half its time there. Naming the same file in
// TZ makes the library read it once; a TZ the desk set is kept.
//
// Called first thing in main, before any local time is converted.
void readLocalTimeZoneOnce();
