#pragma once

#include "api/FileTransfers.h"

#include <QPointer>
#include <QWidget>

// The open-file dialog behind FileChooser: one existing file, no folders, any type.
// Use: `FileTransfers::chooseFile(OpenFileChooser(this))`.
class OpenFileChooser : public FileChooser {
public:
    explicit OpenFileChooser(QWidget *parent = nullptr) : m_parent(parent) {}
    std::optional<QString> choosePath() override;

private:
    QPointer<QWidget> m_parent;
};
