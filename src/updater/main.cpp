// The program: the start work of the units, the application, the main window, the event loop.
#include "Program.h"
#include "updMain_FM.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    StartUnits();
    int rc = 0;
    {
        QApplication app(argc, argv);
        PrepareApplication(app);
        auto window = std::make_unique<TUpdaterFM>();
        UpdaterFM = window.get();
        window->show();
        rc = app.exec();
        UpdaterFM = nullptr;
    }
    StopUnits();
    return rc;
}
