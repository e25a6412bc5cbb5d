/*
 * Checks the SAFEARRAY functions for element ownership, bounds, resizing and locking. Each test
 * creates an array, moves elements through SafeArrayPutElement and SafeArrayGetElement, and
 * compares both values and error codes. Elements are copied in both directions, so the caller
 * keeps what it put in and must free what it got out.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeArray, VectorOfVariantsHoldsCopies)
{
    // Lower bound 1 with three elements gives the valid indices 1 to 3, which is why 0 and 4 are
    // refused below.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 1, 3);
    ASSERT_NE(psa, nullptr);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), DISP_E_BADINDEX);

    com::Variant text(u"second");
    LONG index = 2;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &text), S_OK);
    // Changing the source after the put shows that the array holds its own copy: the element still
    // reads "second".
    text = com::Variant(u"changed");
    VARIANT out;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
    EXPECT_EQ(com::bstrView(out.bstrVal), u"second");
    VariantClear(&out);

    LONG outside = 4;
    EXPECT_EQ(SafeArrayGetElement(psa, &outside, &out), DISP_E_BADINDEX);
    outside = 0;
    EXPECT_EQ(SafeArrayPutElement(psa, &outside, &text), DISP_E_BADINDEX);

    // Inside a variant: copied deeply, freed by VariantClear.
    com::Variant holder;
    holder.vt = VT_ARRAY | VT_VARIANT;
    // The variant now owns the array, so this test makes no SafeArrayDestroy call; a second one
    // would free it twice.
    holder.parray = psa;
    com::Variant copy = holder;
    EXPECT_NE(copy.parray, psa);
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &out), S_OK);
    EXPECT_EQ(com::bstrView(out.bstrVal), u"second");
    VariantClear(&out);
}

TEST(SafeArray, TwoDimensionsAndRedim)
{
    // Each bound is {count, lower bound}: the first index runs 0 to 1 and the second 10 to 12.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 10; j < 13; ++j) {
            LONG idx[2] = {i, j};
            // The value encodes its own position, so element {1, 12} holds 1 * 100 + 12 = 112 and
            // a misplaced element would show.
            LONG value = i * 100 + j;
            ASSERT_EQ(SafeArrayPutElement(psa, idx, &value), S_OK);
        }
    // Five elements from 10 extend the last index to 14; the new element {1, 14} must read as
    // zero.
    SAFEARRAYBOUND grow{5, 10};
    EXPECT_EQ(SafeArrayRedim(psa, &grow), S_OK);
    LONG idx[2] = {1, 12};
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, idx, &value), S_OK);
    EXPECT_EQ(value, 112) << "elements survive a resize of the last dimension";
    idx[1] = 14;
    EXPECT_EQ(SafeArrayGetElement(psa, idx, &value), S_OK);
    EXPECT_EQ(value, 0);

    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    // Access locks the array, so destroy and resize are refused and leave it intact. One unaccess
    // balances the lock, and a further one has nothing to undo.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayRedim(psa, &grow), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, RejectsUnsupportedShapes)
{
    SAFEARRAYBOUND b{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &b), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
    // 2^30 times 2^30 elements of four bytes would need 2^62 bytes; creation must return null
    // instead of wrapping the size.
    SAFEARRAYBOUND huge[2] = {{0x40000000u, 0}, {0x40000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut)
{
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(psa, nullptr);
    com::Bstr text(u"\u00e5\u00e4\u00f6");
    LONG index = 0;
    // A BSTR is passed to the put as itself, whereas LONG and VARIANT elements are passed by
    // address. The get below takes the address of a BSTR and returns a new string for the caller
    // to free.
    EXPECT_EQ(SafeArrayPutElement(psa, &index, text.get()), S_OK);
    BSTR out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &out), S_OK);
    EXPECT_NE(out, text.get());
    EXPECT_EQ(com::bstrView(out), u"\u00e5\u00e4\u00f6");
    SysFreeString(out);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

}  // namespace
