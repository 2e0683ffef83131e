/*
 * Runs the console's three template commands: new, open and delete. Each runs its modal dialog in
 * a block of its own, so the dialog is gone before the form is built or loaded or the file is
 * removed. A cancel returns nullptr or false. The forms returned have no parent and belong to the
 * caller.
 */
#include "console/designer/templatecommands.h"

#include "console/common/prompts.h"
#include "model/templatenames.h"
#include "console/designer/tmodelform.h"
#include "console/designer/toptionform.h"
#include "console/designer/tselectform.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>

namespace quorvel {
namespace {

// A null owner gives an empty title for the prompts.
QString ownerTitle(const QWidget* owner) { return owner ? owner->windowTitle() : QString(); }

} // namespace

TModelForm* NewTemplate(const ConsoleSettings& settings, QWidget* owner)
{
    int width = 0;
    int height = 0;
    int pattern = -1;
    QString name;
    {
        TOptionForm dialog(settings, owner);
        // A pattern below 0 means none was chosen and is treated like a cancel.
        if (dialog.exec() != QDialog::Accepted || dialog.pattern() < 0)
            return nullptr;
        width = dialog.screenWidth();
        height = dialog.screenHeight();
        pattern = dialog.pattern();
        name = dialog.templateName();
    }
    auto* form = new TModelForm(settings);
    form->BuildPattern(width, height, pattern, name);
    return form;
}

TModelForm* OpenTemplate(const ConsoleSettings& settings, QWidget* owner)
{
    QString path;
    {
        TSelectForm chooser(modelsFolder(settings), owner);
        if (chooser.exec() != QDialog::Accepted)
            return nullptr;
        path = chooser.selectedPath();
    }
    if (path.isEmpty())
        return nullptr;
    // Held in a unique_ptr so that a failed load frees the form; release hands it to the caller.
    auto form = std::make_unique<TModelForm>(settings);
    QString error;
    if (!form->LoadTemplate(path, &error)) {
        prompts::error(owner, ownerTitle(owner), error);
        return nullptr;
    }
    return form.release();
}

bool DeleteTemplate(const ConsoleSettings& settings, QWidget* owner)
{
    QString path;
    {
        TSelectForm chooser(modelsFolder(settings), owner);
        if (chooser.exec() != QDialog::Accepted)
            return false;
        path = chooser.selectedPath();
    }
    // An empty path or a No answer stops before anything is removed.
    if (path.isEmpty() ||
        !prompts::askYesNo(
            owner, ownerTitle(owner),
            QCoreApplication::translate("quorvel::TemplateCommands", "是否确定要删除选定的模板？")))
        return false;
    QFile file(path);
    // On failure the message carries QFile's error text, and false tells the caller that nothing
    // was deleted.
    if (!file.remove()) {
        prompts::error(owner, ownerTitle(owner),
                       QCoreApplication::translate("quorvel::TemplateCommands", "模板无法删除：%1")
                           .arg(file.errorString()));
        return false;
    }
    return true;
}

} // namespace quorvel
