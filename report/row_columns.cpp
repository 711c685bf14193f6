/*
 * Turns a run's settings into column flags, then writes a row's values and the CSV header in one
 * shared order: time and three strains, then the angle, four stresses and three gauge strains as
 * the flags allow.
 */
#include "row_columns.hpp"

namespace tervalin {

RowColumns columns_for(const ReductionSettings& settings) noexcept {
    RowColumns columns;
    columns.angle = settings.angle;
    // Stresses come with a material, whose modulus unit then names their columns.
    columns.stresses = settings.material.has_value();
    if (settings.material) {
        columns.unit = settings.material->modulus.unit;
    }
    columns.layout = settings.layout;
    return columns;
}

std::size_t row_fields(const RowColumns& columns, const ReducedRow& row,
                       std::span<double, kMaxLineFields> fields) noexcept {
    // With angle and stresses set and gauges clear, the count is 4 + 1 + 4 = 9; with every flag
    // set it is 12.
    std::size_t count = 0;
    for (const double value :
         {row.sample.time, row.strains.e1, row.strains.e2, row.strains.shear}) {
        fields[count++] = value;
    }
    if (columns.angle) {
        fields[count++] = row.angle;
    }
    if (columns.stresses) {
        for (const double value :
             {row.stresses.s1, row.stresses.s2, row.stresses.tau_max, row.stresses.von_mises}) {
            fields[count++] = value;
        }
    }
    if (columns.gauges) {
        for (const double value : {row.sample.x, row.sample.d, row.sample.y}) {
            fields[count++] = value;
        }
    }
    return count;
}

std::string csv_header(const RowColumns& columns) {
    std::string header = "time_s,e1_ue,e2_ue,max_shear_ue";
    if (columns.angle) {
        header += ",angle_deg";
    }
    if (columns.stresses) {
        const std::string unit = stress_unit_name(columns.unit);
        // Each name takes the unit's name, as ",s1_ksi" for ksi.
        for (const char* name : {",s1_", ",s2_", ",tau_max_", ",von_mises_"}) {
            header += name + unit;
        }
    }
    if (columns.gauges) {
        header += columns.layout == RosetteLayout::delta ? ",a_ue,b_ue,c_ue" : ",x_ue,d_ue,y_ue";
    }
    return header;
}

}  // namespace tervalin
