/*
 * Shows the console's messages and questions. Each is first offered as a Request to the installed
 * responder, and a modal Qt dialog opens only when no responder is set or it returns no response.
 * Every dialog shows its text as plain text.
 */
#include "console/common/prompts.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>

namespace quorvel::prompts {
namespace {

QMutex responderMutex;
Responder currentResponder;

std::optional<Response> answerByResponder(const Request& request)
{
    // The responder is copied under the lock and called unlocked, so it may call setResponder
    // itself, or take long, without blocking prompts on other threads.
    Responder responder;
    {
        QMutexLocker lock(&responderMutex);
        responder = currentResponder;
    }
    if (!responder)
        return std::nullopt;
    return responder(request);
}

// Shown as plain text: a message may quote a terminal or a server.
QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void setResponder(Responder responder)
{
    QMutexLocker lock(&responderMutex);
    currentResponder = std::move(responder);
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    // For a notice, any response counts as handled, and its answer is ignored.
    if (answerByResponder({Kind::Information, title, text, {}}))
        return;
    ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    if (answerByResponder({Kind::Warning, title, text, {}}))
        return;
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void error(QWidget* parent, const QString& title, const QString& text)
{
    if (answerByResponder({Kind::Error, title, text, {}}))
        return;
    ask(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    // Only Answer::Yes from the responder counts as yes; No or Cancel give false.
    if (auto response = answerByResponder({Kind::YesNo, title, text, {}}))
        return response->answer == Answer::Yes;
    return ask(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

Answer askYesNoCancel(QWidget* parent, const QString& title, const QString& text)
{
    if (auto response = answerByResponder({Kind::YesNoCancel, title, text, {}}))
        return response->answer;
    switch (ask(parent, QMessageBox::Question, title, text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Any other result of the box counts as Cancel.
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& prompt,
                                 const QString& initial)
{
    if (auto response = answerByResponder({Kind::Input, title, prompt, initial})) {
        // A responder aborts an input with Cancel; any other answer returns its text, even an
        // empty one.
        if (response->answer == Answer::Cancel)
            return std::nullopt;
        return response->text;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    // The dialog's labels would take a prompt that looks like markup for rich text, so each is set
    // to plain text.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace quorvel::prompts
