#include "loader/loader.h"
#include "platform/window.h"

int main(int argc, char** argv) {
    return loader::Main(argc, argv, &pc::StartOpeningWindow);
}
