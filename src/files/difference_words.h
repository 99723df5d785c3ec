#pragma once

// The words of the difference before "Přenos", in Czech (UTF-8): the one
// table of them. The window's box and sekvor-send --diff print the same
// report (ReportDifference), and sekvor-send may use nothing above files/,
// so its words sit here rather than with a window. %1, %2 ... are filled in
// with QString::arg.

namespace sekvor::difference_words {

// A record whose curve cannot be compared; %1 the restore point.
inline constexpr char NoRestorePoint[] = "Záznam nemá bod obnovení.";
inline constexpr char RestorePointElsewhere[] = "Bod obnovení %1 není ve složce historie.";
inline constexpr char RestorePointMissing[] = "Bod obnovení %1 chybí: %2"; // %2 the reason

// The heading; %1 the adapter, %2 the time of its last stored curve.
inline constexpr char NothingStored[] = "Přes adaptér %1 zatím nebyla uložena žádná křivka.";
inline constexpr char LastNotAvailable[] = "Poslední uložená křivka přes adaptér %1 (%2) není k dispozici. %3";
inline constexpr char Same[] = "Křivka je stejná jako poslední uložená přes adaptér %1 (%2).";
inline constexpr char Changes[] = "Změny proti poslední křivce uložené přes adaptér %1 (%2):";

// One changed speed: "3000 ot/min: 22 → 24,5 (+2,5°)".
inline constexpr char ChangeLine[] = "%1 ot/min: %2 → %3";
inline constexpr char ChangeDegrees[] = " (%1%2°)";
inline constexpr char EmptyField[] = "(prázdné)";

// %1 the largest change, %2 the limit.
inline constexpr char Warning[] = "Pozor: změna o %1° je větší než %2°.";

} // namespace sekvor::difference_words
