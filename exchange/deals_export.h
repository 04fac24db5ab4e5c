#pragma once
// The deals window's export goes through the registers' export: the deals
// of the period to an Excel workbook or a CSV file, every column titled
// with its column name.
namespace exchange {
void installDealsExport();
}
