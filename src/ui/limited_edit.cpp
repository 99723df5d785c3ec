#include "limited_edit.h"

#include <QValidator>

#include <limits>

namespace sekvor {

// The refusal goes through a validator because the line edit then takes
// back just the refused change and drops it from its undo; setting the old
// text back would end the field's whole undo instead.
class TypedLimit : public QValidator {
public:
    explicit TypedLimit(LimitedEdit& edit) : QValidator(&edit), edit_(edit) {}

    State validate(QString& input, int& /*pos*/) const override
    {
        if (input.size() <= edit_.limit_ || input.size() <= edit_.shown_.size())
            return Acceptable;
        // A text set from code has no undo yet, and one that undo or redo
        // brings back has redo left or was typed within the limit: both are
        // kept. Only the user's change is ever refused: the line edit takes
        // back an invalid change only then, and an invalid text it kept
        // would let the next change through.
        if (!edit_.isUndoAvailable() || edit_.isRedoAvailable())
            return Acceptable;
        return Invalid;
    }

private:
    LimitedEdit& edit_;
};

LimitedEdit::LimitedEdit(int limit, QWidget* parent) : QLineEdit(parent), limit_(limit)
{
    // QLineEdit cuts every text at 32,767 characters by default, a loaded
    // line included; the typed limit is ours, below.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new TypedLimit(*this));
    // After the validator has seen the change: the next one is measured
    // against this text.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
}

} // namespace sekvor
