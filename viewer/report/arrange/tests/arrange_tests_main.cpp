// Runs the arrange tests' classes in one program.
#include <QApplication>
#include <QTest>

#include "platform/com/activation.h"

int runDataObjectTests(int argc, char** argv);
int runDataOwnersTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    com::ScopedCoInit init;
    int failures = runDataObjectTests(argc, argv);
    failures += runDataOwnersTests(argc, argv);
    return failures;
}
