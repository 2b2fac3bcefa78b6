#include "text/SecretRules.h"

#include "text/SecretChecks.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace kelpie;

// What `rule` finds in `text`, as the original substrings.
QStringList found(SecretRule rule, const QString& text)
{
    const SecretText secretText(text);
    QStringList result;
    for (const SecretRange& range : SecretRules::find(rule, secretText))
        result.append(text.mid(range.begin, range.end - range.begin));
    return result;
}

QStringList found(SecretRule rule, const char* text)
{
    return found(rule, QString::fromUtf8(text));
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

TEST(SecretText, NormalisedCopiesKeepEveryPlace)
{
    const SecretText text(QString::fromUtf8("电话：１３８ ００１３ ８０００，IP 192.168.l.1 Oil"));
    ASSERT_EQ(text.plain().size(), text.original().size());
    ASSERT_EQ(text.digits().size(), text.original().size());
    EXPECT_EQ(text.plain(), QString::fromUtf8("电话:138 0013 8000,IP 192.168.l.1 Oil"));
    // Look-alike letters become digits only next to digits.
    EXPECT_EQ(text.digits(), QString::fromUtf8("电话:138 0013 8000,IP 192.168.1.1 Oil"));
}

TEST(SecretText, BlanksARecogniserPutInsideTokensAreDropped)
{
    const SecretText text(QStringLiteral("ip 10. 20.30.41 / fe80: :1a - b, 138 0013 end."));
    EXPECT_EQ(text.source(), QStringLiteral("ip 10.20.30.41 / fe80::1a-b, 138 0013 end."));
    ASSERT_EQ(text.plain().size(), text.source().size());
    // "20.30.41" in the compact copy came from "20.30.41" of the original,
    // "10.20" from "10. 20".
    EXPECT_EQ(text.originalRange({6, 14}), (SecretRange{7, 15}));
    EXPECT_EQ(text.originalRange({3, 8}), (SecretRange{3, 9}));
    EXPECT_EQ(text.originalRange({3, 3}), (SecretRange{}));
}

TEST(SecretRules, SplitTokensAreFoundWholeInTheOriginal)
{
    EXPECT_EQ(found(SecretRule::ipAddress, "DB_HOST=10. 20.30.41"), list({"10. 20.30.41"}));
    EXPECT_EQ(found(SecretRule::ipAddress, "PEER=2001: db8: 85a3: : 8a2e: 370: 7334"),
              list({"2001: db8: 85a3: : 8a2e: 370: 7334"}));
    EXPECT_EQ(found(SecretRule::emailAddress, "user wang. fang@example.net phone"),
              list({"wang. fang@example.net"}));
    EXPECT_EQ(found(SecretRule::accessToken, "KEY=sk- proj - IBXuDL7DxtpYlSXpfKtHF4vUCsMeh"),
              list({"sk- proj - IBXuDL7DxtpYlSXpfKtHF4vUCsMeh"}));
    // A random string split at a blank is covered whole, a word beside it is not.
    EXPECT_EQ(found(SecretRule::highEntropy, "KEY=tkwtDDb/xHKas 1VOqg6YYZYn9ZhyiA4uoRgnatmU"),
              list({"tkwtDDb/xHKas 1VOqg6YYZYn9ZhyiA4uoRgnatmU"}));
    EXPECT_EQ(found(SecretRule::highEntropy, "Bearer Zx8Qk2Lp9Wm4Rt7Yv1Bn6Hc3 sent"),
              list({"Zx8Qk2Lp9Wm4Rt7Yv1Bn6Hc3"}));
}

TEST(SecretText, LookAlikesBecomeDigitsOnlyInsideNumbers)
{
    EXPECT_EQ(SecretText(QStringLiteral("l38OOl38OOO")).digits(), QStringLiteral("13800138000"));
    EXPECT_EQ(SecretText(QStringLiteral("hello world")).digits(), QStringLiteral("hello world"));
    // A word holding other letters stays a word even with digits in it.
    EXPECT_EQ(SecretText(QStringLiteral("log10 l0gin")).digits(), QStringLiteral("log10 l0gin"));
    // An ID's final X is kept, and its other look-alikes still read as digits.
    EXPECT_EQ(SecretText(QStringLiteral("11O1O519491231002X")).digits(),
              QStringLiteral("11010519491231002X"));
}

TEST(SecretRules, EmailAddresses)
{
    EXPECT_EQ(found(SecretRule::emailAddress, "mail zhang.wei+work@example.com.cn now"),
              list({"zhang.wei+work@example.com.cn"}));
    EXPECT_EQ(found(SecretRule::emailAddress, "联系：li_na＠corp.example.org。"),
              list({"li_na＠corp.example.org"}));
    EXPECT_EQ(found(SecretRule::emailAddress, "a@b.io,c@d.dev"), list({"a@b.io", "c@d.dev"}));
    // Handles, hosts without a domain, numeric endings and broken dots are no addresses.
    EXPECT_TRUE(found(SecretRule::emailAddress, "@someone user@localhost x@y.123").isEmpty());
    EXPECT_TRUE(found(SecretRule::emailAddress, "a..b@example.com name@example").isEmpty());
    EXPECT_TRUE(found(SecretRule::emailAddress, "v1.2@3 pip install foo@1.0").isEmpty());
}

TEST(SecretRules, MainlandMobileNumbers)
{
    EXPECT_EQ(found(SecretRule::phoneNumber, "手机13800138000"), list({"13800138000"}));
    EXPECT_EQ(found(SecretRule::phoneNumber, "tel 138 0013 8000, 139-1234-5678"),
              list({"138 0013 8000", "139-1234-5678"}));
    EXPECT_EQ(found(SecretRule::phoneNumber, "+86 13800138000 / (+86) 15912345678"),
              list({"+86 13800138000", "(+86) 15912345678"}));
    // Recognition confusions and full-width digits.
    EXPECT_EQ(found(SecretRule::phoneNumber, "电话：l38OOl38OOO"), list({"l38OOl38OOO"}));
    EXPECT_EQ(found(SecretRule::phoneNumber, "１３８００１３８０００"),
              list({"１３８００１３８０００"}));
    // Ten or twelve digits, a second digit of 0-2, mixed separators, decimals.
    EXPECT_TRUE(found(SecretRule::phoneNumber, "1380013800 138001380001 12800138000").isEmpty());
    EXPECT_TRUE(
        found(SecretRule::phoneNumber, "138 0013-8000 0.13800138000 13800138000.5").isEmpty());
    EXPECT_TRUE(found(SecretRule::phoneNumber, "order A13800138000 id_13800138000").isEmpty());
}

TEST(SecretRules, InternationalNumbers)
{
    EXPECT_EQ(found(SecretRule::phoneNumber, "call +1 (415) 555-2671 today"),
              list({"+1 (415) 555-2671"}));
    EXPECT_EQ(found(SecretRule::phoneNumber, "+44 20 7946 0958"), list({"+44 20 7946 0958"}));
    EXPECT_EQ(found(SecretRule::phoneNumber, "+33612345678"), list({"+33612345678"}));
    // Too few or too many digits, scores and versions.
    EXPECT_TRUE(found(SecretRule::phoneNumber, "+1 555 +10 points +1.2.3").isEmpty());
    EXPECT_TRUE(found(SecretRule::phoneNumber, "+12 3456 7890 1234 5678").isEmpty());
    EXPECT_TRUE(
        found(SecretRule::phoneNumber, "+1234567890123456789012345678901234567890").isEmpty());
}

TEST(SecretRules, CardNumbersPassLuhnAndBelongToAnIssuer)
{
    EXPECT_EQ(found(SecretRule::cardNumber, "Visa 4111 1111 1111 1111 exp 12/29"),
              list({"4111 1111 1111 1111"}));
    EXPECT_EQ(found(SecretRule::cardNumber, "卡号 6222021234567890128"),
              list({"6222021234567890128"}));
    EXPECT_EQ(found(SecretRule::cardNumber, "5500-0000-0000-0004"), list({"5500-0000-0000-0004"}));
    EXPECT_EQ(found(SecretRule::cardNumber, "amex 3782 822463 10005"), list({"3782 822463 10005"}));
    // A card followed by another number on the line.
    EXPECT_EQ(found(SecretRule::cardNumber, "4111 1111 1111 1111 2029"),
              list({"4111 1111 1111 1111"}));
    // Luhn-invalid, unknown issuer, odd grouping, joined to more digits.
    EXPECT_TRUE(found(SecretRule::cardNumber, "4111 1111 1111 1112").isEmpty());
    EXPECT_TRUE(found(SecretRule::cardNumber, "1234 5678 9012 3452 9111111111111111").isEmpty());
    EXPECT_TRUE(found(SecretRule::cardNumber, "411 11111 1111 1111").isEmpty());
    EXPECT_TRUE(
        found(SecretRule::cardNumber, "4111-1111-1111-1111-0000 3.4111111111111111").isEmpty());
}

TEST(SecretChecks, LuhnAndIssuers)
{
    EXPECT_TRUE(SecretChecks::passesLuhn(u"79927398713"));
    EXPECT_FALSE(SecretChecks::passesLuhn(u"79927398710"));
    EXPECT_FALSE(SecretChecks::passesLuhn(u""));
    EXPECT_TRUE(SecretChecks::knownIssuer(u"2221000000000009"));
    EXPECT_TRUE(SecretChecks::knownIssuer(u"2720990000000000"));
    EXPECT_FALSE(SecretChecks::knownIssuer(u"2721000000000000"));
    EXPECT_FALSE(SecretChecks::knownIssuer(u"5600000000000000"));
}

TEST(SecretRules, ResidentIdNumbers)
{
    EXPECT_EQ(found(SecretRule::residentId, "身份证号：11010519491231002X"),
              list({"11010519491231002X"}));
    EXPECT_EQ(found(SecretRule::residentId, "ID 440308199901010012 ok"),
              list({"440308199901010012"}));
    EXPECT_EQ(found(SecretRule::residentId, "110105 19491231 002x"),
              list({"110105 19491231 002x"}));
    EXPECT_EQ(found(SecretRule::residentId, "11O1O519491231OO2X"), list({"11O1O519491231OO2X"}));
    // A wrong check digit, an impossible date, a region code of 9, too long.
    EXPECT_TRUE(found(SecretRule::residentId, "110105194912310021").isEmpty());
    EXPECT_TRUE(found(SecretRule::residentId, "110105194902300020").isEmpty());
    EXPECT_TRUE(found(SecretRule::residentId, "910105194912310029").isEmpty());
    EXPECT_TRUE(found(SecretRule::residentId, "11010519491231002X9").isEmpty());
}

TEST(SecretChecks, RandomStringsPassAndIdentifiersDoNot)
{
    // Random strings of the base-62 alphabet with runs of lower-case letters.
    for (const char16_t* text : {u"1VOqg6YYZYn9ZhyiA4uoRgnatmU", u"q9XvB27LmK4pZt8R0aWx",
                                 u"ibaZUPgHV7iB3m03nbqnsGpWLuqIA1id"}) {
        EXPECT_TRUE(SecretChecks::looksRandom(text)) << QString::fromUtf16(text).toStdString();
    }
    for (const char16_t* text : {u"AbstractSingletonProxyFactoryBean2", u"getUserById2024Handler",
                                 u"ThisIsNotASecretAtAll123", u"MyApplication2Controller",
                                 u"q9XvB27LmK4pZt8R0aW", u"aaaaaaaaaaBBBBBBBBBB11111"}) {
        EXPECT_FALSE(SecretChecks::looksRandom(text)) << QString::fromUtf16(text).toStdString();
    }
}

TEST(SecretChecks, ResidentIdCheckDigit)
{
    EXPECT_TRUE(SecretChecks::validResidentId(u"11010519491231002X"));
    EXPECT_TRUE(SecretChecks::validResidentId(u"11010519491231002x"));
    EXPECT_FALSE(SecretChecks::validResidentId(u"110105194912310020"));
    // 29 February only in leap years.
    EXPECT_TRUE(SecretChecks::validResidentId(u"110105200002290013"));
    EXPECT_FALSE(SecretChecks::validResidentId(u"110105190002290017"));
    EXPECT_FALSE(SecretChecks::validResidentId(u"11010519491231002"));
}

TEST(SecretRules, Ipv4Addresses)
{
    EXPECT_EQ(found(SecretRule::ipAddress, "inet 192.168.1.23/24 brd 192.168.1.255"),
              list({"192.168.1.23", "192.168.1.255"}));
    EXPECT_EQ(found(SecretRule::ipAddress, "ssh root@10.0.12.7:2222"), list({"10.0.12.7"}));
    EXPECT_EQ(found(SecretRule::ipAddress, "服务器 172.16.O.l。"), list({"172.16.O.l"}));
    // Versions, five parts, big parts, leading zeros, masks and local names.
    EXPECT_TRUE(found(SecretRule::ipAddress, "1.2.3.4567 1.2.3.4.5 256.1.1.1").isEmpty());
    EXPECT_TRUE(found(SecretRule::ipAddress, "v1.2.3.4 version 10.0.0.1 2023.01.05.1").isEmpty());
    EXPECT_TRUE(
        found(SecretRule::ipAddress, "0.0.0.0 127.0.0.1 255.255.255.0 255.255.255.255").isEmpty());
    EXPECT_TRUE(found(SecretRule::ipAddress, "Oil.lol.OO.l").isEmpty());
}

TEST(SecretRules, Ipv6Addresses)
{
    EXPECT_EQ(found(SecretRule::ipAddress, "inet6 fe80::1c2b:3dff:fe4a:5b6c%eth0 scope link"),
              list({"fe80::1c2b:3dff:fe4a:5b6c%eth0"}));
    EXPECT_EQ(found(SecretRule::ipAddress, "[2001:db8:85a3:0:0:8a2e:370:7334]:443"),
              list({"2001:db8:85a3:0:0:8a2e:370:7334"}));
    EXPECT_EQ(found(SecretRule::ipAddress, "::ffff:192.0.2.128"), list({"::ffff:192.0.2.128"}));
    // Times, MAC addresses, C++ names, loopback and hex words.
    EXPECT_TRUE(found(SecretRule::ipAddress, "12:30:45 aa:bb:cc:dd:ee:ff std::vector").isEmpty());
    EXPECT_TRUE(found(SecretRule::ipAddress, ":: ::1 add::bed 1:2:3:4:5:6:7:8:9").isEmpty());
}

TEST(SecretRules, AccessTokens)
{
    const char* ghp = "ghp_4f8Kd9Qm2Lx7Vb1Nc6Zs3Ty5Hw0Ja8Pe2Ru";
    EXPECT_EQ(
        found(SecretRule::accessToken, QStringLiteral("GITHUB_TOKEN=") + QString::fromLatin1(ghp)),
        list({ghp}));
    EXPECT_EQ(found(SecretRule::accessToken, "key sk-proj-9aB3dE7fG1hJ5kL2mN8pQ4rS6tU0vW"),
              list({"sk-proj-9aB3dE7fG1hJ5kL2mN8pQ4rS6tU0vW"}));
    EXPECT_EQ(found(SecretRule::accessToken, "AKIAIOSFODNN7EXAMPLE"),
              list({"AKIAIOSFODNN7EXAMPLE"}));
    EXPECT_EQ(found(SecretRule::accessToken, "xoxb-2481632-64128256-a1B2c3D4e5F6"),
              list({"xoxb-2481632-64128256-a1B2c3D4e5F6"}));
    const char* jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_"
                      "XgL0n3I9PlFUP0THsR8U";
    EXPECT_EQ(found(SecretRule::accessToken, QStringLiteral("Bearer ") + QString::fromLatin1(jwt)),
              list({jwt}));
    // Placeholders without digits, words that start alike, short and longer shapes.
    EXPECT_TRUE(found(SecretRule::accessToken, "sk-your-api-key-goes-right-here-now").isEmpty());
    EXPECT_TRUE(
        found(SecretRule::accessToken, "ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx").isEmpty());
    EXPECT_TRUE(found(SecretRule::accessToken, "sk-learn task-1234 AKIA1234 AKIAIOSFODNN7EXAMPLEX")
                    .isEmpty());
    EXPECT_TRUE(found(SecretRule::accessToken, "eyJhbGciOi.abc.def example.com.cn").isEmpty());
}

TEST(SecretRules, PrivateKeyBlocksFromHeaderToFooter)
{
    const QString text
        = QStringLiteral("$ cat id_rsa\n-----BEGIN RSA PRIVATE KEY-----\n"
                         "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun\n"
                         "VTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxK\n"
                         "-----END RSA PRIVATE KEY-----\n$ ls");
    const QStringList keys = found(SecretRule::privateKey, text);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_TRUE(keys[0].startsWith(QStringLiteral("-----BEGIN")));
    EXPECT_TRUE(keys[0].endsWith(QStringLiteral("-----END RSA PRIVATE KEY-----")));
    // Without a footer in sight the key's lines are still covered.
    const QStringList open = found(SecretRule::privateKey,
                                   QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n"
                                                  "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n"
                                                  "AAAAAAAAAAEAAAAzAAAAC3 NzaC1lZDI1NTE5AAAA\n"
                                                  "next command here"));
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0].endsWith(QStringLiteral("NTE5AAAA")));
    // Public keys and certificates are not secrets.
    EXPECT_TRUE(
        found(SecretRule::privateKey, "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEF")
            .isEmpty());
}

TEST(SecretRules, ValuesAfterLabels)
{
    EXPECT_EQ(found(SecretRule::labelledValue, "DB_PASSWORD=hunter2"), list({"hunter2"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "Password: \"c0rrect horse\""),
              list({"c0rrect horse"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "passwd:  S3cure!Pass,"), list({"S3cure!Pass"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "client_secret = abcDEF123; apiKey: k-99x"),
              list({"abcDEF123", "k-99x"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "https://x.io/reset?token=a1b2c3d4&user=li"),
              list({"a1b2c3d4"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "Password\thunter22"), list({"hunter22"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "您的验证码是 482913，5分钟内有效"),
              list({"482913"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "验证码：８２７３"), list({"８２７３"}));
    // A full-width colon read as ";:" or ";".
    EXPECT_EQ(found(SecretRule::labelledValue, "新密码;: Qw3rty!2024"), list({"Qw3rty!2024"}));
    // Chinese labels before English ones later in the text.
    EXPECT_EQ(found(SecretRule::labelledValue, "口令 tiger88\nDB_PASSWORD=hunter2"),
              list({"tiger88", "hunter2"}));
    EXPECT_EQ(found(SecretRule::labelledValue, "WiFi密码：Tp-Link@2024。口令 tiger88"),
              list({"Tp-Link@2024", "tiger88"}));
}

TEST(SecretRules, LabelsWithoutValuesMaskNothing)
{
    for (const char* text : {"password",           "Password:",
                             "Forgot password?",   "Change password",
                             "token expired",      "password must be at least 8 characters",
                             "Password: ********", "密码错误",
                             "请输入6位验证码",    "修改密码",
                             "验证码已发送",       "token_type=bearer",
                             "tokenizer=bert",     "password_hint: pet name",
                             "secrets 12345678",   "export TOKEN=$GITHUB_TOKEN",
                             "Password: required", "secretary: Jane",
                             "max_tokens 4096",    "password(user)"}) {
        EXPECT_TRUE(found(SecretRule::labelledValue, text).isEmpty()) << text;
    }
}

TEST(SecretRules, RandomLookingStrings)
{
    EXPECT_EQ(found(SecretRule::highEntropy, "export KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCY9xQ2LmT4kz"),
              list({"wJalrXUtnFEMI/K7MDENG/bPxRfiCY9xQ2LmT4kz"}));
    EXPECT_EQ(found(SecretRule::highEntropy, "session Zx8Qk2Lp9Wm4Rt7Yv1Bn6Hc3 set"),
              list({"Zx8Qk2Lp9Wm4Rt7Yv1Bn6Hc3"}));
    EXPECT_EQ(found(SecretRule::highEntropy, "dGhpcyBpcyBhIHNlY3JldCBrZXkgMjAyNA=="),
              list({"dGhpcyBpcyBhIHNlY3JldCBrZXkgMjAyNA=="}));
    // Hashes, UUIDs, paths, identifiers, words.
    for (const char* text :
         {"commit 9fceb02d0ae598e95dc970b74767f19372d61af8",
          "request 9b2c4e7a-1f3d-4a5b-8c6d-Gelf2a3b4c5d", "id 123e4567-e89b-12d3-a456-426614174000",
          "/usr/lib/x86_64-linux-gnu/libQt6Core.so", "AbstractSingletonProxyFactoryBean2",
          "HTTPServerConfigurationManager2024", "src/main/java/com/Example2Service/Impl",
          "ThisIsNotASecretAtAll123"}) {
        EXPECT_TRUE(found(SecretRule::highEntropy, text).isEmpty()) << text;
    }
}

} // namespace
