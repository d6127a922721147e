#pragma once
// The fixed delays of the timed show/hide helpers: one row per bound operation. A show
// operation asks for a delayed "ShowDummy" after its delay; a hide operation starts
// "RemoveAfterSeconds" with it. The names are the ones scenes wire, odd ones included
// (Des_obj_1_08S waits 1.5 s; every single-operation helper calls its one Cre_obj1S or
// Des_obj1S). CreateObj's Cre_obj_S is not here: its delay is the myFloat field.
#include <array>
#include <string_view>

#include "platform/binder.h"

struct TimedOperation {
    std::string_view component;
    std::string_view operation;
    float seconds;
};

inline constexpr std::array kTimedOperations{
    TimedOperation{"CreateObj", "Cre_obj_0_01", 0.01f},
    TimedOperation{"CreateObj", "Cre_obj_0_025", 0.025f},
    TimedOperation{"CreateObj", "Cre_obj_05", 0.5f},
    TimedOperation{"CreateObj", "Cre_obj_05S", 0.5f},
    TimedOperation{"CreateObj", "Cre_obj_0_5", 0.5f},
    TimedOperation{"CreateObj", "Cre_obj", 3.0f},
    TimedOperation{"CreateObj", "Cre_obj_3", 3.0f},
    TimedOperation{"CreateObj", "Cre_obj_3_5", 3.5f},
    TimedOperation{"CreateObj", "Cre_obj_4_5", 4.5f},
    TimedOperation{"CreateObj", "Cre_obj_5S", 5.0f},
    TimedOperation{"CreateObj", "Cre_PoweredLever", 0.16f},
    TimedOperation{"CreateObj", "Cre_obj7", 7.0f},
    TimedOperation{"CreateObj", "Cre_obj_1S", 1.0f},
    TimedOperation{"CreateObj", "Cre_obj_1_5S", 1.5f},
    TimedOperation{"CreateObj", "Cre_obj_1_8S", 1.8f},
    TimedOperation{"CreateObj", "Cre_obj_2_5S", 2.5f},
    TimedOperation{"CreateObj", "Cre_obj_3S", 3.0f},
    TimedOperation{"CreateObj", "Cre_obj_4S", 4.0f},
    TimedOperation{"CreateObj", "Cre_obj_5_5S", 5.5f},
    TimedOperation{"CreateObj", "Cre_obj_7S", 7.0f},
    TimedOperation{"CreateObj", "Cre_obj_9S", 9.0f},
    TimedOperation{"CreateObj", "Cre_obj_605S", 6.5f},
    TimedOperation{"CreateObj", "Cre_obj_15S", 15.0f},
    TimedOperation{"CreateObj", "Cre_obj_2S", 2.0f},
    TimedOperation{"CreateObj_01S", "Cre_obj1S", 0.1f},
    TimedOperation{"CreateObj_025S", "Cre_obj1S", 0.25f},
    TimedOperation{"CreateObj_1S", "Cre_obj1S", 1.0f},

    TimedOperation{"DestroyObj", "Des_obj_0_01", 0.01f},
    TimedOperation{"DestroyObj", "Des_obj_1", 1.0f},
    TimedOperation{"DestroyObj", "Des_obj_05S", 0.5f},
    TimedOperation{"DestroyObj", "Des_obj_0_5", 0.5f},
    TimedOperation{"DestroyObj", "Des_obj_5_S", 5.0f},
    TimedOperation{"DestroyObj", "Des_obj", 3.0f},
    TimedOperation{"DestroyObj", "Des_obj_3", 3.0f},
    TimedOperation{"DestroyObj", "Des_4_obj", 4.0f},
    TimedOperation{"DestroyObj", "Des_4_2_Second", 4.2f},
    TimedOperation{"DestroyObj", "Des_4_5obj", 4.5f},
    TimedOperation{"DestroyObj", "Des_5_Second", 5.0f},
    TimedOperation{"DestroyObj", "Des_PoweredLever", 0.16f},
    TimedOperation{"DestroyObj", "Des_obj7", 7.0f},
    TimedOperation{"DestroyObj", "Des_obj_11_S", 11.0f},
    TimedOperation{"DestroyObj", "Des_obj_01S", 0.1f},
    TimedOperation{"DestroyObj", "Des_obj_1_5S", 1.5f},
    TimedOperation{"DestroyObj", "Des_obj_1_08S", 1.5f},
    TimedOperation{"DestroyObj", "Des_obj_075S", 0.75f},
    TimedOperation{"DestroyObj", "Des_obj_1S", 1.0f},
    TimedOperation{"DestroyObj", "Des_obj_2_5S", 2.5f},
    TimedOperation{"DestroyObj", "Des_obj_3S", 3.0f},
    TimedOperation{"DestroyObj", "Des_obj_4_S", 4.0f},
    TimedOperation{"DestroyObj", "Des_obj_9_S", 9.0f},
    TimedOperation{"DestroyObj", "Des_obj_10_S", 10.0f},
    TimedOperation{"DestroyObj", "Des_obj_8_S", 8.0f},
    TimedOperation{"DestroyObj", "Des_obj_18_S", 18.0f},
    TimedOperation{"DestroyObj_025S", "Des_obj1S", 0.25f},
    TimedOperation{"DestroyObj_1S", "Des_obj1S", 1.0f},
};

// Binds every row of T as an operation that calls arm(component, seconds).
template <class T, class Arm>
void bind_timed_operations(ts::Binder<T>& b, Arm arm) {
    for (const TimedOperation& row : kTimedOperations)
        if (row.component == T::kTypeName)
            b.operation(row.operation, [arm, s = row.seconds](T& c) { arm(c, s); });
}

