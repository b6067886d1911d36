/*
 * Supplies inert viewer entry points: nothing is drawn and no key is read.
 */
#include "textmode/doc_viewer.h"

uint8_t* DocumentLines[kDocumentLineLimit] = {};

bool ShowDocumentation() {
    return false;
}
void DocumentViewer(uint16_t) {}
void DrawDocumentPage(bool& redraw, uint16_t) {
    redraw = false;
}
uint8_t ViewerWaitKey() {
    return 0;
}
