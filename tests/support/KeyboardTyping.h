#pragma once
// Text typed into a widget key by key as a keyboard sends it, for the GUI tests: a character
// typed with Shift comes with a press of the Shift key before it (a key press without text) and
// its release after it. The layout is the German one, where ":" and "/" are typed with Shift, as
// are the capitals ("AM"); QTest::keyClicks sends no Shift at all.

#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

// Whether a German keyboard types `c` with Shift.
inline bool typedWithShift(QChar c) {
    return c.isUpper() || QStringLiteral("!\"$%&/()=?*';:_>").contains(c);
}

inline void typeAsKeyboard(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // QTest sends the Shift press before the character and its release after it.
        QTest::keyClick(widget, c.toLatin1(), typedWithShift(c) ? Qt::ShiftModifier : Qt::NoModifier);
    }
}

} // namespace testsupport
