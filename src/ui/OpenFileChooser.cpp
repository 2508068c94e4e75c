/*
 * Runs a modal dialog for one existing file and returns its path, or nothing when the dialog is
 * cancelled or no path comes back.
 */
#include "ui/OpenFileChooser.h"

#include <QFileDialog>

std::optional<QString> OpenFileChooser::choosePath()
{
    QFileDialog dialog(m_parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}
