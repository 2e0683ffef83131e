#pragma once

#include "client/alertengine.h"
#include "client/alertmail.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorvel
{

class AlertCenter;

// "告警设置": the alert rules, each with its switch, and where alert mail
// goes, with a test message. OK writes both into quorvel.ini (sections
// "Alerts" and "Mail") and the alerts take them at once. The mail password
// stays in a file of its own: the dialog names the file, never the
// password. A mail server whose certificate comes from a site's own
// authority is trusted through the CA certificate named here, for the
// alerts and the test message alike.
class TAlertSetForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAlertSetForm(AlertCenter& center, QWidget* parent = nullptr);

    AlertRules rules() const;
    MailSettings mailSettings() const;
    void setRules(const AlertRules& rules);
    void setMailSettings(const MailSettings& mail);

    // "发送测试邮件": a test message with the settings as they stand in the
    // dialog; the answer shows beside the button.
    void ButtonTestClick();
    QString testResult() const;

    void accept() override;
    void reject() override;

private:
    void showTestResult(const QString& text);

    AlertCenter& m_center;
    QCheckBox* CheckOffline = nullptr;
    QSpinBox* SpinOffline = nullptr;
    QCheckBox* CheckRestarts = nullptr;
    QSpinBox* SpinRestarts = nullptr;
    QCheckBox* CheckLowDisk = nullptr;
    QSpinBox* SpinLowDisk = nullptr;
    QCheckBox* CheckSkipped = nullptr;
    QCheckBox* CheckClock = nullptr;
    QCheckBox* CheckFetchFailed = nullptr;
    QSpinBox* SpinClock = nullptr;
    QLineEdit* EditServer = nullptr;
    QSpinBox* SpinPort = nullptr;
    QComboBox* ComboSecurity = nullptr;
    QLineEdit* EditUser = nullptr;
    QLineEdit* EditPasswordFile = nullptr;
    QLineEdit* EditCaFile = nullptr;
    QLineEdit* EditSender = nullptr;
    QLineEdit* EditRecipients = nullptr;
    QSpinBox* SpinBatch = nullptr;
    QPushButton* ButtonTest = nullptr;
    QLabel* LabelTest = nullptr;
};

} // namespace quorvel
