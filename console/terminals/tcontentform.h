#pragma once

#include "model/consolesettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace quorvel
{

// "内容库": the content store uploads put their files into, for terminals
// that fetch from it themselves. Either a folder (local or mounted) that is
// the store's root, or a URL that takes HTTP "PUT", with the CA that signed
// its certificate and the file of the console's account there (readable by
// its owner alone; the account itself is never entered or shown). OK checks
// what was entered when the store is switched on, closes only when it can
// be used, and writes section "[Content]" of the settings file, leaving its
// other sections as they are.
class TContentForm : public QDialog
{
    Q_OBJECT
public:
    TContentForm(QString settingsPath, QWidget* parent = nullptr);

    ContentStoreSettings settings() const;
    // Empty when the entries can be used (or the store is off); else why not.
    QString CheckInput() const;
    // Writes section "[Content]"; false, with a message, when it cannot.
    bool Save();

protected:
    void done(int result) override;

private:
    void updateEnabled();

    QString m_settingsPath;
    QCheckBox* CheckEnabled;
    QRadioButton* RadioFolder;
    QRadioButton* RadioPut;
    QLineEdit* EditFolder;
    QLineEdit* EditPutUrl;
    QLineEdit* EditCaFile;
    QLineEdit* EditAccountFile;
};

} // namespace quorvel
