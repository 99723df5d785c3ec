#pragma once

#include <QFont>

namespace sekvor::fonts {

// The windows were laid out in pixels for MS Sans Serif, Arial and Times
// New Roman. Windows has them (Qt maps MS Sans Serif to the system's
// successor of it). On Linux, Liberation Sans and Liberation Serif have
// the same metrics, so texts fit; one family each, no fallback list, since
// fontconfig's search for a missing family costs tens of milliseconds at
// start-up. fonts_posix.cpp and fonts_windows.cpp name the families.
struct Families {
    const char* msSansSerif;
    const char* arial;
    const char* timesNewRoman;
};
const Families& SystemFamilies();

inline QFont Make(const char* family, int points, bool bold)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// MS Sans Serif: the windows' own font.
inline QFont Sans(int points, bool bold = false)
{
    return Make(SystemFamilies().msSansSerif, points, bold);
}

// Arial: the chart's axes.
inline QFont Arial(int points, bool bold = false)
{
    return Make(SystemFamilies().arial, points, bold);
}

// Times New Roman: the chart's title.
inline QFont Serif(int points, bool bold = false)
{
    return Make(SystemFamilies().timesNewRoman, points, bold);
}

} // namespace sekvor::fonts
