#pragma once

#include "MessageBox.h"

class QWidget;

namespace platform {

// The window program's message box: a modal QMessageBox with the icon of the
// style. Qt breaks lines only at line feeds, so a lone CR is shown as a line
// break; the text handed in stays as it is.
class QtMessageBox final : public MessageBoxService {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void Show(const std::string& prompt, int style, const std::string& title) override;

private:
    QWidget* parent_;
};

} // namespace platform
