// Validates an Azure Pipelines file with azure-pipelines-language-service (the
// language service of the Azure Pipelines editor) against a schema: prints
// each diagnostic and exits 1 when there is any.
//   node validate_azure.js SCHEMA.json PIPELINE.yml
const fs = require("fs");
const path = require("path");
const { execSync } = require("child_process");
const globalModules = execSync("npm root -g").toString().trim();
const service = require(path.join(globalModules, "azure-pipelines-language-service"));

const [schemaPath, pipelinePath] = process.argv.slice(2);
const schema = JSON.parse(fs.readFileSync(schemaPath, "utf8"));
const text = fs.readFileSync(pipelinePath, "utf8");
const uri = "file:///" + path.basename(pipelinePath);
const language = service.getLanguageService(() => Promise.resolve(schema), [], undefined,
                                            { resolveRelativePath: (relative) => relative });
language.configure({ validate: true, schemas: [{ uri: "file:///schema.json", fileMatch: ["*"], schema }] });
const document = service.TextDocument.create(uri, "yaml", 1, text);
const parsed = service.parse(text);
language.doValidation(document, parsed).then((diagnostics) => {
    for (const diagnostic of diagnostics) {
        console.log(`${pipelinePath}:${diagnostic.range.start.line + 1}: ${diagnostic.message}`);
    }
    console.log(`${diagnostics.length} problems`);
    process.exit(diagnostics.length === 0 ? 0 : 1);
}, (error) => {
    console.log(String(error));
    process.exit(1);
});
