#include "Halvex/App/Application.h"

int main(int argc, char** argv)
{
    return halvex::runApplication(argc, argv);
}
