#pragma once

#include "client/commandclient.h"
#include "client/termitem.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace quorvel {

// "终端文件存储管理": what one terminal's repository holds, its storage
// figures, and deleting, clearing and adding files.
class TfileBrowsForm : public QDialog {
    Q_OBJECT
public:
    // `term` is copied: a status change while the dialog is open does not
    // change what it offers.
    TfileBrowsForm(const CommandClient& client, const TermItem& term, QWidget* parent = nullptr);

    // Picks the file for "添加"; empty for Cancel. The default asks with the
    // open-file dialog.
    void setFilePicker(std::function<QString(QWidget*)> picker) { m_picker = std::move(picker); }

    // One row of a listing line: name, size as sent, type, date and time.
    // Empty when the line holds no name.
    static QStringList listingRow(const QString& line);
    // The three storage figures (total, used, free) of an "SPA" reply, or
    // three "-" when it does not hold two numbers.
    static QStringList storageFigures(const QString& reply);

    void FormShow();
    void RefreshFiles();
    void lvFilesClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // Not while a file is on its way: the transfer still uses the dialog.
    void reject() override;

private:
    // Shows the error of an exchange that broke; true when there was one.
    bool exchangeBroke(const CommandResult& result);

    const CommandClient& m_client;
    TermItem Term;
    std::function<QString(QWidget*)> m_picker;
    QLabel* m_header = nullptr;
    QTreeWidget* m_files = nullptr;
    QLabel* m_figures[3] = {};
    QPushButton* m_close = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_busy = nullptr;
};

} // namespace quorvel
