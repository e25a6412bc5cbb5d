// install: the welcome page of the installation medium. Start it in the folder that holds
// installation.html; the page's links start the programs and documents beside it.

#include <QApplication>

#include "install/welcome_form.h"

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    lumora::install::TForm1 form;
    form.show();
    return app.exec();
}
