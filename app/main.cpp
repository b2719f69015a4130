#include "console/czasomir.h"
#include "console/pomoc.h"
#include "link/application.h"
#include "link/jakiecomy.h"
#include "maintenance/ustawienia.h"
#include "maintenance/zmienadres.h"

int main(int argc, char* argv[]) {
    CzasApplication app(argc, argv);
    // The windows are created hidden, main window first; then the main window is shown. The
    // maintenance windows made here are never shown (the menu makes its own); creating them
    // pauses polling, as it stands before any connection anyway.
    TForm1 form1;
    const auto fUstawienia = form1.firmwareWindow();
    TFPomoc fPomoc(&form1);
    const auto fAdresy = form1.addressWindow();
    form1.portListWindow();
    form1.show();
    return app.exec();
}
