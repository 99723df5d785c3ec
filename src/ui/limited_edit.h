#pragma once

#include <QLineEdit>

namespace sekvor {

// A field that takes at most `limit` typed characters but keeps whatever a
// file puts into it, however long. QLineEdit's own maximum would cut loaded
// texts short, and then a save would change the user's file.
class LimitedEdit : public QLineEdit {
    Q_OBJECT

public:
    LimitedEdit(int limit, QWidget* parent);

private:
    friend class TypedLimit;
    int limit_;
    QString shown_; // the text before the change being checked
};

} // namespace sekvor
