#pragma once

#include <QFileDialog>
#include <QLatin1StringView>

namespace sekvor {

// Qt's own file dialog with the two things the characteristic dialogs need
// beyond it: "All file (*.*)" lists names without a dot too, and in an open
// dialog a typed name that exists is taken as typed.
class CharacteristicFileDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit CharacteristicFileDialog(QWidget* parent);

    static constexpr QLatin1StringView AllFilesFilter{"All file (*.*)"};

    // Qt reads the pattern of "All file (*.*)" literally, which hides names
    // without a dot; while that entry is chosen, every name is listed.
    void ListEveryNameUnderAllFiles();

    // Adds a folder to the side bar under a name of its own (the side bar
    // would show the folder's own name).
    void AddSidebarPlace(const QString& folder, const QString& label);

    // The name accepted last: taken when the dialog accepts, because the
    // default extension may be set back on afterwards.
    QString chosen;

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitSidebar();
};

} // namespace sekvor
