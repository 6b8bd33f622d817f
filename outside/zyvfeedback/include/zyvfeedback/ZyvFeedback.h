// CZyvFeedback: the crash feedback service, one per process
// (CSingleTone<CZyvFeedback>::GetInstance creates it on first use).
//
// Activate installs the crash handler. When the process crashes, the handler
// builds a report (the fault, then the text of the software-information
// handler), asks the prompt handler whether to send it (1 send, 0 not), and
// writes a sent report to <runtime root>/Feedback/<program> [time].txt. The
// process then dies of its signal as it would have without the service.
#pragma once

#include <mfc/cstring.h>
#include <zyvcommon/SingleTone.h>

#include <string>

class CZyvFeedback;

typedef void (*ZyvFeedbackSoftwareInfoHandler)(CString& text, void* context);
typedef int (*ZyvFeedbackUIHandler)(void* context);

class CZyvFeedback : public CSingleTone<CZyvFeedback> {
    friend class CSingleTone<CZyvFeedback>;

public:
    static CZyvFeedback* GetInstance();

    BOOL IsActive() const { return m_bActive; }
    // Installs the crash handler; TRUE when it is active afterwards.
    BOOL Activate();
    void Deactivate();
    void SetSoftwareInfoHandler(ZyvFeedbackSoftwareInfoHandler handler, void* context);
    void SetUIHandler(ZyvFeedbackUIHandler handler, void* context);

    // The report of a fault: "[Fault]" with the fault text, then the
    // program's software information ("" without a handler).
    std::string BuildReport(const std::string& fault) const;
    // What the crash handler does: build, prompt (no prompt handler: not
    // sent), write when sent. Returns the path written, "" when not sent or
    // not writable.
    std::string HandleFault(const std::string& fault);

private:
    CZyvFeedback() = default;
    ~CZyvFeedback() override;

    BOOL m_bActive = FALSE;
    ZyvFeedbackSoftwareInfoHandler m_infoHandler = nullptr;
    void* m_infoContext = nullptr;
    ZyvFeedbackUIHandler m_uiHandler = nullptr;
    void* m_uiContext = nullptr;
};
