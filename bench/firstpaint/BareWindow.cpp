// The floor of bench_firstpaint: a Qt Widgets program of nothing but an empty window of the
// program's default size, or with "text" one line of text on it.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        (new QLabel(QStringLiteral("Tolvan Oplo"), &window))->move(20, 20);
    window.resize(1250, 820);
    window.show();
    return app.exec();
}
