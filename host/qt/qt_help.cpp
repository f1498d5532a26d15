// The help viewer: local HTML files of the help folder in a window of the program.
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

#include "host/qt/qt_frames.h"
#include "host/qt/qt_text.h"
#include "host/ui.h"

namespace {

// Only files of the help folder are followed; other links are not opened.
class CQtHelpBrowser : public QTextBrowser {
public:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (!name.isLocalFile() && !name.isRelative())
            return {};
        return QTextBrowser::loadResource(type, name);
    }
};

} // namespace

CQtHelp::~CQtHelp() = default;

QWidget* CQtHelp::Viewer() const { return m_viewer.get(); }

void CQtHelp::ShowTopic(int context, bool)
{
    const std::string folder = HelpFolder(m_path);
    const std::string topic = folder + "/" + std::to_string(context) + ".html";
    if (!m_path.empty() && QFileInfo(QString::fromStdString(topic)).isFile()) {
        Show(topic);
        return;
    }
    ShowContents();
}

void CQtHelp::ShowContents()
{
    const std::string index = HelpFolder(m_path) + "/index.html";
    if (m_path.empty() || !QFileInfo(QString::fromStdString(index)).isFile()) {
        m_shown.clear();
        m_ui.Message(Utf8ToCp1251("Справка не установлена."), EHostIcon::Information);
        return;
    }
    Show(index);
}

void CQtHelp::Show(const std::string& file)
{
    if (!m_viewer) {
        auto browser = std::make_unique<CQtHelpBrowser>();
        browser->setOpenExternalLinks(false);
        browser->setOpenLinks(true);
        browser->setWindowTitle(QString::fromUtf8("Справка"));
        browser->resize(720, 560);
        m_viewer = std::move(browser);
    }
    auto* browser = static_cast<QTextBrowser*>(m_viewer.get());
    browser->setSearchPaths({QString::fromStdString(HelpFolder(m_path))});
    browser->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
    browser->show();
    browser->raise();
    m_shown = file;
}
