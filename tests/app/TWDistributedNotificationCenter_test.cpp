/*
 * Checks a notification center that carries named posts between two connections to the session
 * bus. In the fixture one center posts on a second connection, as another program would, and the
 * other center holds the observers, which write what they hear into one list. Delivery is
 * asynchronous, so a test posts a last signal that has to arrive, waits for it and then compares
 * the list. The last test runs without a bus.
 */
#include "TWDistributedNotificationCenter.h"

#include <vector>

#include "FeLog.h"
#include "TWAppTest.h"
#include "TWDBusTestSupport.h"

namespace {

const QString kPath = QStringLiteral("/org/example/notes");
const QString kInterface = QStringLiteral("org.example.notes");

class TWDistributedNotificationCenterTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        // GoogleTest runs TearDown even after a skip in SetUp, so with no bus the three pointers
        // are still empty there; resetting an empty pointer does nothing.
        TW_SKIP_WITHOUT_SESSION_BUS();
        m_other = std::make_unique<QDBusConnection>(TWOtherBusConnection(QStringLiteral("other-program")));
        m_sender = std::make_unique<TWDistributedNotificationCenter>(*m_other, kPath, kInterface);
        m_center = std::make_unique<TWDistributedNotificationCenter>(QDBusConnection::sessionBus(), kPath, kInterface);
    }
    void TearDown() override
    {
        m_center.reset();
        m_sender.reset();
        m_other.reset();
        // Qt closes a named connection once no QDBusConnection object refers to it, so the centers
        // and the handle are released first.
        QDBusConnection::disconnectFromBus(QStringLiteral("other-program"));
        TWAppTest::TearDown();
    }
    // The caller keeps the returned token for as long as it wants to hear, since resetting it ends
    // the observation.
    fe::ObserverToken observe(const std::string& name, const std::string& object)
    {
        return m_center->addObserver(name, object, [this](const std::string& n, const std::string& o) {
            m_heard.push_back(n + "/" + o);
        });
    }

    std::unique_ptr<QDBusConnection> m_other;
    std::unique_ptr<TWDistributedNotificationCenter> m_sender;
    std::unique_ptr<TWDistributedNotificationCenter> m_center;
    std::vector<std::string> m_heard;
};

TEST_F(TWDistributedNotificationCenterTest, ObserversHearOnlyTheirNameAndObject)
{
    fe::ObserverToken starting = observe("starting", "me");
    fe::ObserverToken stopping = observe("stopping", "me");
    ASSERT_TRUE(starting.isActive());

    // The bus keeps the order of one sender's signals, so the last one marks the end.
    EXPECT_TRUE(m_sender->post("starting", "someone else"));
    EXPECT_TRUE(m_sender->post("other", "me"));
    EXPECT_TRUE(m_sender->post("starting", "me"));
    EXPECT_TRUE(m_sender->post("stopping", "me"));
    ASSERT_TRUE(TWWaitForBus([&] { return m_heard.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"starting/me", "stopping/me"}), m_heard);
}

TEST_F(TWDistributedNotificationCenterTest, SignalsOfAnotherPathInterfaceOrSignatureAreIgnored)
{
    fe::ObserverToken token = observe("starting", "me");
    QDBusMessage otherPath = QDBusMessage::createSignal(QStringLiteral("/org/example/other"), kInterface, QStringLiteral("starting"));
    otherPath << QStringLiteral("me");
    QDBusMessage otherInterface = QDBusMessage::createSignal(kPath, QStringLiteral("org.example.other"), QStringLiteral("starting"));
    otherInterface << QStringLiteral("me");
    QDBusMessage number = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("starting"));
    // An int argument gives the signal the signature i where the others carry a string, and the
    // bare message below has no argument; path, interface and name are right in both.
    number << 7;
    QDBusMessage bare = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("starting"));
    for (const QDBusMessage& message : {otherPath, otherInterface, number, bare}) ASSERT_TRUE(m_other->send(message));
    // m_sender posts on the same connection as the four messages above, so when this one is heard
    // they have already arrived.
    ASSERT_TRUE(m_sender->post("starting", "me"));
    ASSERT_TRUE(TWWaitForBus([&] { return !m_heard.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ((std::vector<std::string>{"starting/me"}), m_heard);
}

TEST_F(TWDistributedNotificationCenterTest, DroppedTokenHearsNothingMore)
{
    fe::ObserverToken dropped = observe("starting", "me");
    fe::ObserverToken kept = m_center->addObserver("marker", "me", [this](const std::string&, const std::string&) {
        m_heard.push_back("marker");
    });
    dropped.reset();
    ASSERT_TRUE(m_sender->post("starting", "me"));
    ASSERT_TRUE(m_sender->post("marker", "me"));
    ASSERT_TRUE(TWWaitForBus([&] { return !m_heard.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"marker"}), m_heard);
}

TEST_F(TWDistributedNotificationCenterTest, FailingObserverIsShownAndOthersStillHear)
{
    fe::ObserverToken failing = m_center->addObserver("starting", "me", [](const std::string&, const std::string&) {
        throw std::runtime_error("observer failed");
    });
    fe::ObserverToken token = observe("starting", "me");
    ASSERT_TRUE(m_sender->post("starting", "me"));
    // The exception must stay with the failing observer: the other one still writes its entry, and
    // the text of the exception becomes one alert.
    ASSERT_TRUE(TWWaitForBus([&] { return !m_heard.empty(); }));
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ("observer failed", m_seam->alerts()[0].messageText);
}

TEST(TWDistributedNotificationCenterNoBus, PostsNothingAndObservesNothing)
{
    // No socket exists at this address, so connecting fails and the test runs the same with or
    // without a session bus.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tellomar-bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    TWDistributedNotificationCenter center(none, kPath, kInterface);
    EXPECT_FALSE(center.isConnected());
    EXPECT_FALSE(center.post("starting", "me"));
    fe::ObserverToken token = center.addObserver("starting", "me", [](const std::string&, const std::string&) {});
    EXPECT_FALSE(token.isActive());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
