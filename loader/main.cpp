/*
 * Runs the loader with a window opener, which it calls only when headless is not wanted.
 */
#include "loader/loader.h"
#include "platform/host/window.h"

int main(int argc, char** argv) {
    return loader::Main(argc, argv, &pc::StartOpeningWindow);
}
