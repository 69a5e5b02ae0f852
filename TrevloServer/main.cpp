#include "TrevloServer/Service/ServerApp.h"

int main(int argc, char** argv)
{
    CTrevloServerApp app;
    return app.Run(argc, argv);
}
