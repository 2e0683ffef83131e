#pragma once

#include <QDialog>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

// The source entry dialog: one source item, typed text, a file or folder on
// the console, or an address. The frame that opens it says which kinds may be
// chosen and which is selected; after OK, SourceText() holds the item with its
// tag ("[T]", "[F]" or "[U]").
class TFilesForm : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Text, File, Url };

    explicit TFilesForm(QWidget* parent = nullptr);

    // The file chooser's filter as pairs of a description and patterns joined
    // by "|"; without a filter it lists every file.
    void setFileFilter(const QString& filter);
    QStringList nameFilters() const;

    void setKindEnabled(Kind kind, bool enabled);
    void selectKind(Kind kind);
    Kind selectedKind() const;

    // Typed text as an item holds it (every line ending in CR LF).
    void setText(const QString& itemText);
    void setFile(const QString& path);
    void setUrl(const QString& address);

    // The text box, the path and the address are editable exactly when their
    // kind is selected.
    void UpdateEnabled();

    QString SourceText() const { return m_sourceText; }

protected:
    void done(int result) override;

private:
    void Button3Click();
    QRadioButton* kindButton(Kind kind) const;

    QRadioButton* RadioButton1;
    QPlainTextEdit* Memo1;
    QRadioButton* RadioButton2;
    QLineEdit* EditFile;
    QPushButton* Button3;
    QRadioButton* RadioButton3;
    QLineEdit* EditURL;
    QFileDialog* OpenDialog1;
    QString m_sourceText;
};

} // namespace quorvel
