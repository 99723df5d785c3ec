#pragma once

#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace sekvor {

class CharacteristicFileDialog;

enum class DialogKind { Open, Save };

// The main window's two file dialogs, OpenDialog1 and SaveDialog1. Each is
// made once, on first use, and kept: it starts from what was chosen in it
// last during the run (file name, folder and filter entry).
class CharacteristicDialogs {
public:
    // historyFolder: listed in the side bar as "Historie přenosů".
    CharacteristicDialogs(QWidget* parent, QString historyFolder);
    ~CharacteristicDialogs();

    // The start-up folder of both dialogs, as the settings file gives it:
    // the full name of the last file, or a folder.
    void SetInitialFolder(const QString& folderOrFile);

    // The chosen full file name, or nothing when the user cancelled.
    std::optional<QString> ChooseOpen();
    std::optional<QString> ChooseSave();

    // Tests answer here instead of a user; the dialog is set up as for a
    // user, so they can look at it too.
    using Hook = std::function<std::optional<QString>(DialogKind, QFileDialog&)>;
    static void SetHook(Hook hook);

private:
    CharacteristicFileDialog& Dialog(DialogKind kind);
    std::optional<QString> Run(DialogKind kind);

    QWidget* parent_;
    CharacteristicFileDialog* open_ = nullptr;
    CharacteristicFileDialog* save_ = nullptr;
    QString initial_;
    QString history_;
};

} // namespace sekvor
