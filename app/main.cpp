#include "console/czasomir.h"
#include "link/application.h"
#include "link/jakiecomy.h"

int main(int argc, char* argv[]) {
    CzasApplication app(argc, argv);
    // The windows are created hidden, main window first; then the main window is shown.
    TForm1 form1;
    form1.portListWindow();
    form1.show();
    return app.exec();
}
