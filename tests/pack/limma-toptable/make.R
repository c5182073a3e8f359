# Writes Results.csv of this fixture: limma's topTable of a small made-up experiment, as
# write.csv writes it (row names under an empty header, adj.P.Val). Run: Rscript make.R
library(limma)
set.seed(24)
expr <- matrix(rnorm(60, mean = 8, sd = 0.3), nrow = 10,
               dimnames = list(c("VEGFA", "ADM", "CA9", "BNIP3", "PGK1", "LDHA", "NDRG1", "EGLN3", "ACTB", "GAPDH"), NULL))
expr[1:5, 1:3] <- expr[1:5, 1:3] + 1.5
expr[6, 1:3] <- expr[6, 1:3] - 1.2
expr[3, 5] <- NA
group <- factor(rep(c("hypoxia", "normoxia"), each = 3), levels = c("normoxia", "hypoxia"))
fit <- eBayes(lmFit(expr, model.matrix(~ group)))
top <- topTable(fit, coef = 2, number = Inf)
write.csv(cbind(ID = seq_len(nrow(top)), top), "Results.csv")
