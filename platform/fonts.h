#pragma once
// The face names the windows and the reports ask for, mapped to the faces
// installed on the machine: 宋体/SimSun to the Song (serif) face and 黑体/SimHei
// to the Hei (sans) face of Noto CJK, "MS Sans Serif" to the Hei face, and
// "Arial" to its metric-compatible Liberation Sans. Safe to call repeatedly.
void installFaceSubstitutions();
