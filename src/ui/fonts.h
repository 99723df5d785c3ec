#pragma once

#include <QFont>

namespace sekvor::fonts {

// The windows were laid out in pixels for MS Sans Serif, Arial and Times
// New Roman. Liberation Sans and Liberation Serif have the same metrics, so
// texts fit; one family, no fallback list, since fontconfig's search for a
// missing family costs tens of milliseconds at start-up.
inline QFont Sans(int points, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

inline QFont Serif(int points, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

} // namespace sekvor::fonts
