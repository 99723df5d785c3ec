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

protected:
    bool event(QEvent* e) override;

private:
    int limit_;
    QString before_; // the text when the event being handled began
};

} // namespace sekvor
