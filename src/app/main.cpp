#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Tolvan Oplo"));
    label.setWindowTitle(QStringLiteral("Tolvan Oplo"));
    label.setMinimumSize(980, 660);
    label.resize(1250, 820);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    return app.exec();
}
