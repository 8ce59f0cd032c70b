/*
 * Resizes a parent widget by hand and checks where AnchorLayout puts its child. AddAnchor takes
 * the child's place and the parent's size as the starting point, so both must be set before it;
 * ApplyAnchors then works out the new place from the parent's present size. Because the start is
 * kept, going back to the first size restores the first place.
 */
#include "anchor_layout.h"

#include <QtTest>

using namespace msgconfig;

class AnchorLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void FollowsParent_data() {
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QRect>("expected");
    // Parent 200 x 100 grows to 260 x 140; the child starts at 10, 20, 50 x 30.
    QTest::newRow("left top stays") << uint(AnchorLeft | AnchorTop) << QRect(10, 20, 50, 30);
    // The gap to the right edge is 200 - 60 = 140 and is kept: 260 - 140 - 50 gives x 70.
    QTest::newRow("right follows") << uint(AnchorRight | AnchorTop) << QRect(70, 20, 50, 30);
    // Held at both sides, the child takes the whole growth of 60 as width: 50 + 60 = 110.
    QTest::newRow("left right stretches")
        << uint(AnchorLeft | AnchorRight) << QRect(10, 20, 110, 30);
    // The gap below is 100 - 50 = 50, so y becomes 140 - 50 - 30 = 60.
    QTest::newRow("bottom follows") << uint(AnchorLeft | AnchorBottom) << QRect(10, 60, 50, 30);
    QTest::newRow("top bottom stretches")
        << uint(AnchorTop | AnchorBottom) << QRect(10, 20, 50, 70);
    QTest::newRow("all four") << uint(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom)
                              << QRect(10, 20, 110, 70);
    QTest::newRow("hide outside only") << uint(AnchorHideOutside) << QRect(10, 20, 50, 30);
  }

  void FollowsParent() {
    QFETCH(uint, flags);
    QFETCH(QRect, expected);
    QWidget parent;
    parent.resize(200, 100);
    // The parent owns the child and deletes it.
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 20, 50, 30);
    AnchorLayout layout;
    layout.AddAnchor(child, flags);
    parent.resize(260, 140);
    layout.ApplyAnchors(&parent);
    QCOMPARE(child->geometry(), expected);
    // Back to the first size gives the first place again.
    parent.resize(200, 100);
    layout.ApplyAnchors(&parent);
    QCOMPARE(child->geometry(), QRect(10, 20, 50, 30));
  }

  void NoFlagsRegistersNothing() {
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 20, 50, 30);
    AnchorLayout layout;
    layout.AddAnchor(child, 0);
    // A width of 0 shows that the call without flags did not even record the parent's size.
    QCOMPARE(layout.InitialWidth(), 0);
    parent.resize(100, 50);
    layout.ApplyAnchors(&parent);
    QCOMPARE(child->geometry(), QRect(10, 20, 50, 30));
  }

  void HideOutsideHidesAndShowsAgain() {
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 20, 50, 30);
    AnchorLayout layout;
    layout.AddAnchor(child, AnchorLeft | AnchorBottom | AnchorHideOutside);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Shorter by 40: the child would start at y -20, outside.
    parent.resize(200, 60);
    layout.ApplyAnchors(&parent);
    QVERIFY(child->isHidden());
    // The hidden child keeps its last place and is not moved to y -20.
    QCOMPARE(child->geometry(), QRect(10, 20, 50, 30));
    parent.resize(200, 120);
    layout.ApplyAnchors(&parent);
    QVERIFY(!child->isHidden());
    // Back in view, the place again comes from the first layout: 20 more height than at the start
    // moves y from 20 to 40.
    QCOMPARE(child->geometry(), QRect(10, 40, 50, 30));
  }
};

QTEST_MAIN(AnchorLayoutTest)
#include "anchor_layout_test.moc"
