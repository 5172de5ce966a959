#pragma once
// The About box: product name and version, credits, and where the PNG
// library comes from. Enter and Esc both press its OK button.

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <string>

class InfoForm : public QDialog {
public:
    explicit InfoForm(QWidget* owner);

    // Nine lines, each ended by a lone CR; no line feed anywhere.
    static std::string BuildInfoText();
    // InfoLabel's caption as Load set it (the CR text; the label shows it as
    // lines).
    const std::string& InfoText() const { return infoText_; }

    static constexpr const char* ProjectAddress = "https://github.com/glintrove/glintrove";
    static constexpr const char* LibpngAddress = "http://www.libpng.org/pub/png/libpng.html";

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void OkButton_Click();

    QPixmap background_;
    std::string infoText_;

    QLabel InfoLabel{QStringLiteral("InfoLabel"), this};
    QPushButton OkButton{QStringLiteral("OK"), this};
    QLabel LogoImage{this};
};
