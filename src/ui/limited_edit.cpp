#include "limited_edit.h"

#include <limits>

namespace sekvor {

LimitedEdit::LimitedEdit(int limit, QWidget* parent) : QLineEdit(parent), limit_(limit)
{
    // QLineEdit cuts every text at 32,767 characters by default, a loaded
    // line included; the typed limit is ours, below.
    setMaxLength(std::numeric_limits<int>::max());
    // textEdited comes from the user only (typing, pasting, dropping), and
    // within the event that caused it, so before_ is the text before it.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t.size() > limit_ && t.size() > before_.size()) {
            const int cursor = cursorPosition() - static_cast<int>(t.size() - before_.size());
            setText(before_);
            setCursorPosition(qMax(0, cursor));
        }
    });
}

bool LimitedEdit::event(QEvent* e)
{
    before_ = text();
    return QLineEdit::event(e);
}

} // namespace sekvor
