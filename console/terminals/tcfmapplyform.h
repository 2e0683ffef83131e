#pragma once

#include "client/commandclient.h"
#include "client/termitem.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace quorvel {

// "上传模板确认": the terminals a template goes to, whether media files
// they already hold are sent again, and each terminal's result.
class TcfmApplyForm : public QDialog {
    Q_OBJECT
public:
    TcfmApplyForm(const CommandClient& client, QWidget* parent = nullptr);

    QString TemplatePath;
    QString TemplateName;

    // Adds a terminal's row; a playing terminal keeps the media files of
    // every terminal of this upload as they are.
    void addTerminal(const TermItem& item);
    int terminalCount() const;
    void setQuestion(const QString& text);

    // "应用" then only closes the dialog as accepted: the upload runs as a
    // round of its own.
    void setConfirmOnly(bool confirmOnly) { m_confirmOnly = confirmOnly; }
    bool overwrite() const;

    void Button1Click();

private:
    const CommandClient& m_client;
    QStringList m_addresses;
    QLabel* m_question = nullptr;
    QTreeWidget* m_terms = nullptr;
    QCheckBox* m_overwrite = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_confirmOnly = false;
};

} // namespace quorvel
