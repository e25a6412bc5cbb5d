// Runs the dialog's and the command's tests in one program, against a registry of its own.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

int runArrangeDataDialogTests(int argc, char** argv);
int runArrangeDataCommandTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir registry;
    qputenv("LUMORA_REGISTRY_DIR", registry.path().toLocal8Bit());
    int failures = runArrangeDataDialogTests(argc, argv);
    failures += runArrangeDataCommandTests(argc, argv);
    return failures;
}
