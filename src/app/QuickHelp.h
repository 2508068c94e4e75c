#pragma once

#include <QDialog>
#include <QList>
#include <QString>

// The quick-help sheet: five numbered tips and a reminder about the active crew. A fixed
// 650 x 570 modal dialog; "Done" and Escape close it. The opener lowers the store's
// showingHelp flag when the dialog finishes.
class ManagerHelpView : public QDialog {
    Q_OBJECT
public:
    struct Tip {
        QString number;
        QString title;
        QString text;
    };

    explicit ManagerHelpView(QWidget *parent = nullptr);

    static QString heading();
    static QList<Tip> tips();
    static QString footer();
};
