#pragma once

#include "broker/brokersettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quorvel
{

// "代理服务器": where the console finds the broker through which it reaches
// terminals with an address "mqtt:<id>", and the console's account there.
// The password itself is never entered, shown or written into the settings
// file: only the file it is kept in, which must be readable by its owner
// alone; so must the private key of a client certificate. An unencrypted
// "mqtt://" address is taken only with its box ticked, next to a warning
// that the password then crosses the network in clear. "测试连接" connects
// and says what failed. OK checks what was entered, closes only when it can
// be used (or the URL is empty: no broker), and writes section "[Broker]"
// of the settings file, leaving its other keys as they are.
class TBrokerForm : public QDialog
{
    Q_OBJECT
public:
    TBrokerForm(QString settingsPath, QWidget* parent = nullptr);

    // The settings as entered, over those read from the file.
    BrokerSettings settings() const;
    // Empty when the entries can be used; else what is wrong with them.
    QString CheckInput() const;
    // Connects to the broker as entered and tells the operator the outcome;
    // returns the error (empty when it worked).
    QString TestConnection();
    // Writes section "[Broker]"; false, with a message to the operator,
    // when the file cannot be written.
    bool Save();

    // How long a test may take.
    void setTestTimeout(int milliseconds) { m_testTimeoutMs = milliseconds; }

protected:
    void done(int result) override;

private:
    void browse(QLineEdit* edit, const QString& title, const QString& filter);

    QString m_settingsPath;
    BrokerSettings m_read;
    int m_testTimeoutMs = 10000;
    QLineEdit* EditUrl;
    QCheckBox* CheckAllowPlain;
    QLineEdit* EditUser;
    QLineEdit* EditPasswordFile;
    QLineEdit* EditCaFile;
    QLineEdit* EditCertFile;
    QLineEdit* EditKeyFile;
    QSpinBox* SpinKeepAlive;
    QLineEdit* EditPrefix;
    QPushButton* ButtonTest;
};

} // namespace quorvel
