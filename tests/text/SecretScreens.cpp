#include "tests/text/SecretScreens.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace kelpie {

namespace {

// Secrets are written [[so]] and look-alikes {{so}} in the screen texts.
struct Segment {
    QString text;
    int kind = 0; // 0 plain, 1 secret, 2 look-alike
};

std::vector<Segment> segmentsOf(const QString& marked)
{
    std::vector<Segment> segments;
    qsizetype i = 0;
    while (i < marked.size()) {
        const qsizetype secret = marked.indexOf(QLatin1String("[["), i);
        const qsizetype alike = marked.indexOf(QLatin1String("{{"), i);
        qsizetype next = secret < 0 ? alike : (alike < 0 ? secret : std::min(secret, alike));
        if (next < 0) {
            segments.push_back({marked.mid(i), 0});
            break;
        }
        if (next > i)
            segments.push_back({marked.mid(i, next - i), 0});
        const bool isSecret = next == secret;
        const qsizetype close
            = marked.indexOf(isSecret ? QLatin1String("]]") : QLatin1String("}}"), next + 2);
        segments.push_back({marked.mid(next + 2, close - next - 2), isSecret ? 1 : 2});
        i = close + 2;
    }
    return segments;
}

QString sansFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
        (void)id;
        return QStringLiteral("Noto Sans CJK SC");
    }();
    return family;
}

QString monoFamily()
{
    static const QString family = [] {
        QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        return QStringLiteral("DejaVu Sans Mono");
    }();
    return family;
}

// A text cell: marked text drawn at (x, baseline) on an optional panel.
struct Cell {
    int x = 0;
    QString marked;
    QColor panel; // invalid: no panel
};

class ScreenPainter {
public:
    ScreenPainter(QString name, QSize size, QColor background, QFont font, QColor ink)
        : m_font(std::move(font)), m_metrics(m_font), m_ink(ink)
    {
        m_screen.name = std::move(name);
        m_screen.blank = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_screen.blank.fill(background);
    }

    void panel(const QRect& rect, const QColor& color, int radius)
    {
        QPainter painter(&m_screen.blank);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect, radius, radius);
    }

    // A row of cells at `baseline`; bubbles get their panel first.
    void row(int baseline, const std::vector<Cell>& cells)
    {
        m_rows.push_back({baseline, cells});
        for (const Cell& cell : cells) {
            if (!cell.panel.isValid())
                continue;
            const int width = m_metrics.horizontalAdvance(plain(cell.marked));
            panel(QRect(cell.x - 12, baseline - m_metrics.ascent() - 8, width + 24,
                        m_metrics.height() + 16),
                  cell.panel, 10);
        }
    }

    int lineHeight() const { return m_metrics.height(); }

    SecretScreens::Screen finish()
    {
        m_screen.image = m_screen.blank.copy();
        QPainter painter(&m_screen.image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(m_font);
        painter.setPen(m_ink);
        for (const auto& [baseline, cells] : m_rows) {
            SecretScreens::Row row;
            row.box = QRect();
            QStringList pieces;
            qsizetype offset = 0;
            for (const Cell& cell : cells) {
                if (!pieces.isEmpty())
                    ++offset; // the tab between pieces
                const QString text = plain(cell.marked);
                painter.drawText(QPoint(cell.x, baseline), text);
                QString prefix;
                for (const Segment& segment : segmentsOf(cell.marked)) {
                    if (segment.kind != 0) {
                        const int left = cell.x + m_metrics.horizontalAdvance(prefix);
                        const int right
                            = cell.x + m_metrics.horizontalAdvance(prefix + segment.text);
                        m_screen.planted.push_back({segment.text, segment.kind == 1,
                                                    QRect(left, baseline - m_metrics.ascent(),
                                                          right - left, m_metrics.height()),
                                                    int(m_screen.rows.size()),
                                                    offset + prefix.size()});
                    }
                    prefix += segment.text;
                }
                offset += text.size();
                pieces.append(text);
                row.box
                    = row.box.united(QRect(cell.x, baseline - m_metrics.ascent(),
                                           m_metrics.horizontalAdvance(text), m_metrics.height()));
            }
            row.text = pieces.join(QLatin1Char('\t'));
            m_screen.rows.push_back(row);
        }
        return m_screen;
    }

    static QString plain(const QString& marked)
    {
        QString text;
        for (const Segment& segment : segmentsOf(marked))
            text += segment.text;
        return text;
    }

private:
    SecretScreens::Screen m_screen;
    QFont m_font;
    QFontMetrics m_metrics;
    QColor m_ink;
    std::vector<std::pair<int, std::vector<Cell>>> m_rows;
};

QFont fontOf(const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace

int SecretScreens::Screen::count(bool secret) const
{
    int n = 0;
    for (const Planted& item : planted)
        n += item.secret == secret;
    return n;
}

SecretScreens::Screen SecretScreens::terminal()
{
    const QStringList lines{
        QStringLiteral("liwei@build-07:~$ env | sort"),
        QStringLiteral("ADMIN_EMAIL=[[ops.alerts@example.com]]"),
        QStringLiteral("ADMIN_PHONE=[[13912345678]]"),
        QStringLiteral("APP_VERSION={{1.2.3.4567}}"),
        QStringLiteral("AWS_ACCESS_KEY_ID=[[AKIA2SYWB3WKH5DNSIPZ]]"),
        QStringLiteral("AWS_SECRET_ACCESS_KEY=[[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]]"),
        QStringLiteral("BUILD_ID={{123e4567-e89b-12d3-a456-426614174000}}"),
        QStringLiteral("DB_HOST=[[10.20.30.41]]"),
        QStringLiteral("DB_PASSWORD=[[Tr0ub4dor&3]]"),
        QStringLiteral("DEPLOY_KEY_PATH={{/home/liwei/.ssh/deploy_ed25519}}"),
        QStringLiteral("GIT_COMMIT={{9fceb02d0ae598e95dc970b74767f19372d61af8}}"),
        QStringLiteral("GITHUB_TOKEN=[[ghp_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8d]]"),
        QStringLiteral("GITLAB_TOKEN=[[glpat-S2qHx6kwXoIIXGvOoNZY]]"),
        QStringLiteral("GOOGLE_MAPS_KEY=[[AIzayEZDz-TddJ8HyS5SUkCnD8zRA9a9SkpXz9w]]"),
        QStringLiteral("HOME=/home/liwei"),
        QStringLiteral("JAVA_HOME={{/usr/lib/jvm/java-17-openjdk-amd64}}"),
        QStringLiteral("JWT=[[eyJhbGciOiAiSFMyNTYiLCAidHlwIjogIkpXVCJ9."
                       "eyJzdWIiOiAiMTAyNCIsICJuYW1lIjogImxpIn0."
                       "Jfm5di4PzJ59FHz5r1pY4OjE2jBMptUsGr7CmY_uCu3]]"),
        QStringLiteral("LANG=zh_CN.UTF-8"),
        QStringLiteral("LD_LIBRARY_PATH={{/opt/Qt6.5.3/gcc_64/lib}}"),
        QStringLiteral("LISTEN_ADDR={{0.0.0.0}}:8080"),
        QStringLiteral("LOCAL_DNS={{127.0.0.53}}"),
        QStringLiteral("NETMASK={{255.255.255.0}}"),
        QStringLiteral("NPM_TOKEN=[[npm_BYOvfZ8UzDzV8fUkkibjL5DZPjN0MEQ7wjJJ]]"),
        QStringLiteral("OPENAI_API_KEY=[[sk-proj-IBXuDL7DxtpYlSXpfKtHF4vUCsMehGAkWvj7FAc9]]"),
        QStringLiteral("ORDER_SEQ={{20240512000123}}"),
        QStringLiteral("PASSWORD_MIN_LENGTH={{12}}"),
        QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
        QStringLiteral("PEER_V6=[[2001:db8:85a3::8a2e:370:7334]]"),
        QStringLiteral("REDIS_HOST=[[172.16.8.200]]"),
        QStringLiteral("SESSION_SECRET=[[ibaZUPgHV7iB3m03nbqnsGpWLuqIA1id]]"),
        QStringLiteral(
            "SLACK_BOT_TOKEN=[[xoxb-90139624595-711777741215-VqE1SkHbn88HxjSI6bWHtP3f]]"),
        QStringLiteral("STRIPE_KEY=[[sk_live_6Vw5DQL05HA064GiIjHGb3CXlMaX]]"),
        QStringLiteral("TERM={{xterm-256color}}"),
        QStringLiteral("TOKEN_TTL={{3600}}"),
        QStringLiteral("TRACE_ID={{4bf92f3577b34da6a3ce929d0e0e4736}}"),
        QStringLiteral("TZ=Asia/Shanghai"),
        QStringLiteral("USER_AGENT={{Mozilla/5.0 (X11; Linux x86_64) Firefox/126.0}}"),
        QStringLiteral("liwei@build-07:~$ ip -brief addr"),
        QStringLiteral("lo UNKNOWN {{127.0.0.1/8}} ::1/128"),
        QStringLiteral("eth0 UP [[192.168.31.24]]/24 [[fe80::5a11:22ff:fe33:4455]]/64"),
        QStringLiteral("liwei@build-07:~$ "),
    };
    const QFont font = fontOf(monoFamily(), 14);
    ScreenPainter painter(QStringLiteral("terminal"), QSize(1280, 24 + 19 * int(lines.size())),
                          QColor(0x1e, 0x1e, 0x2e), font, QColor(0xcd, 0xd6, 0xf4));
    int baseline = 16 + QFontMetrics(font).ascent();
    for (const QString& line : lines) {
        painter.row(baseline, {{12, line, QColor()}});
        baseline += 19;
    }
    return painter.finish();
}

SecretScreens::Screen SecretScreens::settings()
{
    // Label and value columns of a settings page.
    const std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("用户名"), QStringLiteral("liwei_dev")},
        {QStringLiteral("电子邮箱"), QStringLiteral("[[li.wei@example.com]]")},
        {QStringLiteral("备用邮箱"), QStringLiteral("[[wei.li+backup@mail.example.org]]")},
        {QStringLiteral("手机号码"), QStringLiteral("[[138 0013 8000]]")},
        {QStringLiteral("备用电话"), QStringLiteral("[[+1 (415) 555-2671]]")},
        {QStringLiteral("海外电话"), QStringLiteral("[[+44 20 7946 0958]]")},
        {QStringLiteral("客服热线"), QStringLiteral("{{400-810-8888}}")},
        {QStringLiteral("身份证号"), QStringLiteral("[[440305198803152136]]")},
        {QStringLiteral("紧急联系人证件"), QStringLiteral("[[310104199207045682]]")},
        {QStringLiteral("银行卡号"), QStringLiteral("[[6202 4264 6288 9751 404]]")},
        {QStringLiteral("信用卡"), QStringLiteral("[[4865 6355 1505 8773]]")},
        {QStringLiteral("会员卡号"), QStringLiteral("{{4824 5040 0088 3877}}")},
        {QStringLiteral("发票号码"), QStringLiteral("{{1234 5678 9012 3456}}")},
        {QStringLiteral("登录密码"), QStringLiteral("{{••••••••}}")},
        {QStringLiteral("Wi-Fi 密码"), QStringLiteral("[[Kelpie#2024net]]")},
        {QStringLiteral("API 密钥"), QStringLiteral("[[sk-QeWJKY40uvSwMFLZDe1f8rESQedUStPK]]")},
        {QStringLiteral("服务器地址"), QStringLiteral("[[192.168.10.24]]")},
        {QStringLiteral("IPv6 地址"), QStringLiteral("[[2408:8207:6c21:1a30::2f]]")},
        {QStringLiteral("子网掩码"), QStringLiteral("{{255.255.254.0}}")},
        {QStringLiteral("软件版本"), QStringLiteral("{{1.2.3.4567}}")},
        {QStringLiteral("内部版本"), QStringLiteral("{{10.0.19041.1}}")},
        {QStringLiteral("订单号"), QStringLiteral("{{202405120001234567}}")},
        {QStringLiteral("邮政编码"), QStringLiteral("{{100080}}")},
        {QStringLiteral("设备序列号"), QStringLiteral("{{C02XK1JHJG5H}}")},
        {QStringLiteral("MAC 地址"), QStringLiteral("{{a4:83:e7:2b:1c:9f}}")},
        {QStringLiteral("上次登录"), QStringLiteral("{{2024-05-12 21:47:03}}")},
        {QStringLiteral("密码强度"), QStringLiteral("{{强}}")},
        {QStringLiteral("令牌有效期"), QStringLiteral("{{30 天}}")},
        {QStringLiteral("安全问题"), QStringLiteral("忘记密码？")},
    };
    const QFont font = fontOf(sansFamily(), 14);
    const int pitch = 30;
    ScreenPainter painter(QStringLiteral("settings"), QSize(900, 120 + pitch * int(rows.size())),
                          QColor(0xf3, 0xf3, 0xf3), font, QColor(0x1f, 0x1f, 0x1f));
    painter.panel(QRect(24, 60, 852, 40 + pitch * int(rows.size())), Qt::white, 8);
    painter.row(40, {{32, QStringLiteral("账户与安全"), QColor()}});
    int baseline = 96;
    for (const auto& [label, value] : rows) {
        painter.row(baseline, {{56, label, QColor()}, {300, value, QColor()}});
        baseline += pitch;
    }
    return painter.finish();
}

SecretScreens::Screen SecretScreens::chat()
{
    // Messages from the other side (left, white) and mine (right, green).
    const std::vector<std::pair<bool, QString>> messages{
        {false, QStringLiteral("新服务器开好了，IP 是 [[10.0.12.7]]，端口 22")},
        {false, QStringLiteral("登录用户 root，密码是 [[Hunter2024]]")},
        {true, QStringLiteral("收到，我的邮箱 [[zhang.san@example.cn]] 记得抄送")},
        {false, QStringLiteral("验证码：[[482913]]，5 分钟内有效，请勿泄露")},
        {true, QStringLiteral("我电话 [[139-1234-5678]]，有事直接打")},
        {false, QStringLiteral("报销打到这张卡 [[6011 1705 8649 2089]]")},
        {true, QStringLiteral("身份证 [[510107197511223479]] 是我的")},
        {false, QStringLiteral("VPN 口令 [[tiger88]] 下周会换")},
        {true, QStringLiteral("备用号码 [[+86 186 2233 4455]] 也行")},
        {false, QStringLiteral("token：[[6Vw5DQL05HA064GiIjHGb3CX]]")},
        {true, QStringLiteral("测试库密钥 [[ZjljENUhJduRHHJEYXg4Jdpm]] 别外传")},
        {false, QStringLiteral("数据库在 [[172.20.1.15]] 上面")},
        {true, QStringLiteral("会议室在 {{3}} 楼，下午 {{3:30}} 开始")},
        {false, QStringLiteral("版本号 {{2.4.1.1003}} 已发布")},
        {true, QStringLiteral("快递单号 {{SF1234567890123}} 明天到")},
        {false, QStringLiteral("订单 {{20240512}} 金额 {{1299.00}} 元")},
        {true, QStringLiteral("我的密码忘了，怎么重置？")},
        {false, QStringLiteral("token 过期了，重新登录一下")},
        {true, QStringLiteral("会员号 {{4111 1111 1111 1112}} 好像不对")},
        {false, QStringLiteral("座机 {{010-6552 9988}} 工作日有人")},
        {true, QStringLiteral("工号 {{10086}}，分机 {{8021}}")},
        {false, QStringLiteral("文档在 {{docs/design/v2.3/README.md}}")},
        {true, QStringLiteral("提交号 {{a3f9c21}} 修好了")},
        {false, QStringLiteral("请输入 6 位验证码完成验证")},
        {true, QStringLiteral("时间改到 {{2024.05.20}} 上午")},
        {false, QStringLiteral("温度 {{36.5}} 度，一切正常")},
        {true, QStringLiteral("工单 {{INC-2024-000183}} 已关闭")},
        {false, QStringLiteral("新密码：[[Qw3rty!2024]]")},
        {true, QStringLiteral("他的手机 [[15012345678]] 已停机")},
    };
    const QFont font = fontOf(sansFamily(), 15);
    const int pitch = 46;
    ScreenPainter painter(QStringLiteral("chat"), QSize(1000, 40 + pitch * int(messages.size())),
                          QColor(0xed, 0xed, 0xed), font, QColor(0x19, 0x19, 0x19));
    int baseline = 36;
    for (const auto& [mine, text] : messages) {
        const int x = mine ? 420 : 40;
        painter.row(baseline, {{x, text, mine ? QColor(0x95, 0xec, 0x69) : QColor(Qt::white)}});
        baseline += pitch;
    }
    return painter.finish();
}

SecretScreens::Screen SecretScreens::log()
{
    const QStringList lines{
        QStringLiteral(
            "21:47:03 INFO login ok user=[[li.na@corp.example.com]] from [[203.0.113.45]]"),
        QStringLiteral(
            "21:47:04 DEBUG request_id={{9b2c4e7a-1f3d-4a5b-8c6d-0e1f2a3b4c5d}} took {{182}}ms"),
        QStringLiteral("21:47:05 WARN retry {{3}}/{{5}} upstream {{127.0.0.1}}:{{9000}}"),
        QStringLiteral(
            "21:47:06 INFO sms sent to [[+86 137 1234 5678]] verify passcode=[[739102]]"),
        QStringLiteral("21:47:07 DEBUG Authorization: Bearer "
                       "[[eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
                       "dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U]]"),
        QStringLiteral("21:47:08 INFO payment card=[[5425 2334 3010 9903]] amount={{1299.00}}"),
        QStringLiteral(
            "21:47:09 ERROR db connect failed: password=[[Pg!x7Lw2q]] host=[[10.8.0.5]]"),
        QStringLiteral(
            "21:47:10 INFO build {{v2.13.0}} commit {{e83c5163316f89bfbde7d9ab23ca2e25604af290}}"),
        QStringLiteral(
            "21:47:11 INFO upload {{/var/lib/kelpie/cache/5f/3a/thumb.png}} size={{48213}}"),
        QStringLiteral("21:47:12 DEBUG client ip=[[2001:db8:4f::1a]]"),
        QStringLiteral("21:47:13 INFO reset link "
                       "https://example.com/reset?token=[[q9XvB27LmK4pZt8R]]&lang=zh"),
        QStringLiteral("21:47:14 INFO user [[wang.fang@example.net]] phone [[15800001111]]"),
        QStringLiteral("21:47:15 WARN id check [[110108200110095126]] failed"),
        QStringLiteral(
            "21:47:16 INFO checksum "
            "{{sha256:3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b}}"),
        QStringLiteral("21:47:17 INFO api_key=[[Qm8vT2xR9kLp4Wz7Yb3N]] scope={{read:all}}"),
        QStringLiteral("21:47:18 INFO session {{SESSION-2024-05-12-0001}} opened"),
        QStringLiteral("21:47:19 DEBUG pkg {{libssl3_3.0.11-1~deb12u2_amd64.deb}}"),
        QStringLiteral("21:47:20 INFO slack token=[[xoxp-2048-4096-8192-a7B3c9D1e5F2]]"),
        QStringLiteral("21:47:21 INFO tz {{UTC+08:00}} locale {{zh_CN.UTF-8}}"),
        QStringLiteral("21:47:22 INFO phone {{+1 555}} invalid; retry with [[+49 30 901820]]"),
        QStringLiteral("21:47:23 DEBUG port={{5432}} pool={{20}} timeout={{30s}}"),
        QStringLiteral("21:47:24 INFO card ending {{1111}} expiry {{12/29}}"),
        QStringLiteral("21:47:25 WARN bad card {{4111 1111 1111 1113}} rejected"),
        QStringLiteral("21:47:26 INFO device {{00:1A:2B:3C:4D:5E}} online"),
        QStringLiteral("21:47:27 INFO ipv4 {{256.300.1.1}} invalid"),
    };
    const QFont font = fontOf(monoFamily(), 13);
    ScreenPainter painter(QStringLiteral("log"), QSize(1100, 24 + 18 * int(lines.size())),
                          QColor(Qt::white), font, QColor(0x24, 0x29, 0x2e));
    int baseline = 14 + QFontMetrics(font).ascent();
    for (const QString& line : lines) {
        painter.row(baseline, {{10, line, QColor()}});
        baseline += 18;
    }
    return painter.finish();
}

std::vector<SecretScreens::Screen> SecretScreens::all()
{
    return {terminal(), settings(), chat(), log()};
}

} // namespace kelpie
