// zq2patch: the update installer's entry; the run is the application's InitInstance.
#include "installer/patch_app.h"

int main()
{
    return theApp.InitInstance();
}
