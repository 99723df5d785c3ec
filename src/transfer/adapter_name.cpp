/*
 * Builds a readable cable name from a device's stable name, or from its path when that is missing
 * or strips down to nothing. The survey overload looks the device up first and falls back to the
 * resolved node.
 */
#include "adapter_name.h"

#include "ports/port_discovery.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sekvor {

QString AdapterName(const FoundDevice& device)
{
    if (device.stableName.empty())
        return QFile::decodeName(device.path.c_str());
    // usb-FTDI_FT232R_USB_UART_A10K3BZ9-if00-port0: udev's bus prefix and
    // interface suffix say nothing about the cable.
    QString name = QFileInfo(QFile::decodeName(device.stableName.c_str())).fileName();
    static const QRegularExpression bus(QStringLiteral("^[a-z]+-"));
    static const QRegularExpression interface(QStringLiteral("-if[0-9]+(-port[0-9]+)?$"));
    name.remove(bus).remove(interface).replace(QLatin1Char('_'), QLatin1Char(' '));
    // A stable name like usb--if00 loses both parts and ends up empty, so the path is used.
    return name.trimmed().isEmpty() ? QFile::decodeName(device.path.c_str()) : name;
}

QString AdapterName(const PortSurvey& survey, const std::string& device)
{
    const std::string node = CanonicalPath(device);
    for (const FoundDevice& d : survey.devices) {
        if (d.node == node || d.path == device)
            return AdapterName(d);
    }
    return QFile::decodeName(node.c_str());
}

} // namespace sekvor
