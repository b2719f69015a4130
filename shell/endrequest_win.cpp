#include "shell/endrequest.h"

// Nothing to catch on Windows (see endrequest.h): a COM port leaves no lock file behind, and Qt
// ends the event loop on WM_ENDSESSION.
EndRequest::EndRequest(QObject* parent) : QObject(parent) {}

EndRequest::~EndRequest() = default;
